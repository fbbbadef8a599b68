#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/providers/signal.h"
#include "platform/router/router.h"

namespace klemvora {

class PageStackView;

// The widget of one page, made by the application for a page of the router.
class PageView {
 public:
  virtual ~PageView() = default;
  virtual Gtk::Widget& widget() = 0;
  // The page stays, with a new location (a replace, or a go that kept it);
  // a shell, with other pages in its stack.
  virtual void update(const Page& page) { (void)page; }
  // For a shell page: the stack inside its frame that shows the shell's pages.
  virtual PageStackView* innerStack() { return nullptr; }
};

// Shows a page stack: one widget per page, the top one visible. Pages below
// the top stay alive, hidden, with their state and their subscriptions; a
// page leaves (and its widget is destroyed) only when it leaves the stack.
class PageStackView : public Gtk::Stack {
 public:
  using Factory = std::function<std::unique_ptr<PageView>(const Page& page)>;

  explicit PageStackView(Factory factory);
  ~PageStackView() override;

  void showPages(const std::vector<Page>& pages);
  // The view of a page on this stack, or null.
  [[nodiscard]] PageView* viewOf(std::uint64_t pageId) const;

 private:
  struct Entry {
    std::unique_ptr<PageView> view;
    // The address the view was last built or updated for.
    std::string address;
  };
  Factory factory_;
  std::map<std::uint64_t, Entry> entries_;
};

// The root page stack, kept in step with a router. After a navigation the
// keyboard focus enters the page on top (inside a shell, the shell's page)
// when the control that had it went with the old page.
class RouterView : public PageStackView {
 public:
  RouterView(Router& router, Factory factory);
  ~RouterView() override;

 private:
  void focusTopPage();

  Router& router_;
  Subscription pagesChanged_;
  sigc::connection focusSoon_;
};

}  // namespace klemvora
