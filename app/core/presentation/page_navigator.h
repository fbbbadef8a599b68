#pragma once

#include <gtkmm.h>

#include <vector>

namespace klemvora {

// Where a page opened on top of the current one goes. The application's
// router provides the real one; StackPageNavigator serves until then and in
// tests.
class PageNavigator {
 public:
  virtual ~PageNavigator() = default;
  // Shows `page` above the current page. A managed page is owned from now on.
  virtual void pushPage(Gtk::Widget& page) = 0;
  // Takes `page` off, wherever it is; nothing happens when it is not there.
  virtual void popPage(Gtk::Widget& page) = 0;
};

// Pages in a Gtk::Stack: the root page at the bottom, pushed pages above it.
// Pages below the top stay alive, hidden.
class StackPageNavigator : public Gtk::Stack, public PageNavigator {
 public:
  explicit StackPageNavigator(Gtk::Widget& rootPage);
  ~StackPageNavigator() override;

  void pushPage(Gtk::Widget& page) override;
  void popPage(Gtk::Widget& page) override;

  // The number of pushed pages above the root.
  [[nodiscard]] std::size_t depth() const { return pages_.size(); }
  [[nodiscard]] Gtk::Widget* topPage() const;

 private:
  Gtk::Widget& root_;
  std::vector<Gtk::Widget*> pages_;
  std::vector<Gtk::Widget*> leaving_;
  sigc::connection removal_;
};

}  // namespace klemvora
