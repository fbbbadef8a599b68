#pragma once

// A router with a single page and the pages that code pushes over it, shown
// the way the application shows them, for tests of widgets that push pages.

#include <gtkmm.h>

#include <memory>

#include "app/routing/pushed_pages.h"
#include "platform/router/page_stack_view.h"
#include "platform/router/router.h"

namespace klemvora::testing {

class PageHost {
 public:
  // `root` (the caller's) is the page at the bottom.
  explicit PageHost(Gtk::Widget& root) : root_(root) {}

  [[nodiscard]] Router& router() { return router_; }
  [[nodiscard]] const std::shared_ptr<PushedPages>& pages() { return pages_; }
  [[nodiscard]] RouterView& view() { return view_; }
  // Pages above the root.
  [[nodiscard]] std::size_t depth() const { return router_.pages().size() - 1; }

 private:
  class Borrowed final : public PageView {
   public:
    explicit Borrowed(Gtk::Widget& widget) : widget_(widget) {}
    Gtk::Widget& widget() override { return widget_; }

   private:
    Gtk::Widget& widget_;
  };

  Gtk::Widget& root_;
  Router router_{{Route::page("/", "root")}};
  std::shared_ptr<PushedPages> pages_ = std::make_shared<PushedPages>(router_);
  RouterView view_{router_, [this](const Page& page) -> std::unique_ptr<PageView> {
                     if (auto pushed = pages_->takeView(page)) return pushed;
                     return std::make_unique<Borrowed>(root_);
                   }};
};

}  // namespace klemvora::testing
