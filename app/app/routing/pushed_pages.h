#pragma once

// Pages that code opens over the current one (a record's detail on a narrow
// window). The router keeps their places on its stacks as anonymous pages,
// inside the sidebar shell when one is open, so the sidebar stays beside
// them; this keeps their widgets until the page stack shows them, and tells
// whoever opened a page when it has gone, whatever took it off: its back
// button, Escape, a navigation elsewhere or remove().

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/providers/providers.h"
#include "platform/router/page_stack_view.h"
#include "platform/router/router.h"

namespace klemvora {

class PushedPages {
 public:
  explicit PushedPages(Router& router);
  ~PushedPages();
  PushedPages(const PushedPages&) = delete;
  PushedPages& operator=(const PushedPages&) = delete;

  // Shows `page` (a managed widget, owned from here on) above the current
  // page, named `title` on the accessibility bus. `onGone` runs once, after
  // the page has left the router's stacks.
  std::uint64_t push(const Glib::ustring& title, Gtk::Widget& page, std::function<void()> onGone = {});
  // Takes the page off wherever it stands; nothing happens when it is gone.
  void remove(std::uint64_t id);
  [[nodiscard]] bool contains(std::uint64_t id) const { return router_.contains(id); }
  [[nodiscard]] Router& router() const { return router_; }

  // For the page stacks: the view of an anonymous page pushed here, once;
  // null for any other page.
  [[nodiscard]] std::unique_ptr<PageView> takeView(const Page& page);

 private:
  struct Entry {
    std::uint64_t id = 0;
    Glib::ustring title;
    // Until a page stack takes it.
    Gtk::Widget* widget = nullptr;
    std::function<void()> onGone;
  };
  void forgetGone();

  Router& router_;
  // By the anonymous page's name.
  std::map<std::string, Entry> entries_;
  std::uint64_t counter_ = 0;
  Subscription pagesChanged_;
};

// One for the run, over the application's router.
extern const Provider<std::shared_ptr<PushedPages>> pushedPagesProvider;

}  // namespace klemvora
