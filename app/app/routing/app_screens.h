#pragma once

// Which widget each route of the table shows. The router only knows route
// names; this table turns a page of a route into its screen.

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/providers/container.h"
#include "platform/router/page_stack_view.h"
#include "platform/router/router.h"

namespace klemvora {

// What a screen is built with: the provider scope of its page (inside an
// organization, that organization's scope) and the router.
struct ScreenContext {
  ProviderContainer& container;
  Router& router;
};

// Makes the view of one page of a route.
using ScreenFactory = std::function<std::unique_ptr<PageView>(const Page& page, ScreenContext context)>;

// The frame that the organization shell draws around its pages (the
// sidebar). `pages` is the shell's own page stack, to be placed in the frame.
using ShellFrameFactory = std::function<std::unique_ptr<Gtk::Widget>(Gtk::Widget& pages, ScreenContext context)>;

struct Screens {
  std::map<std::string, ScreenFactory> pages;
  ShellFrameFactory shellFrame;
  // A location that no route matches.
  ScreenFactory notFound;
};

// The application's screens. Screens that are not built yet show their title.
[[nodiscard]] Screens appScreens();

// A page showing only a title bar with `title`; with `back`, the bar leads
// with the back button.
[[nodiscard]] std::unique_ptr<PageView> makePlaceholderPage(const std::string& title,
                                                            std::function<void()> back = {});

// A PageView over a widget it owns.
class WidgetPageView : public PageView {
 public:
  explicit WidgetPageView(std::unique_ptr<Gtk::Widget> widget) : widget_(std::move(widget)) {}
  Gtk::Widget& widget() override { return *widget_; }

 private:
  std::unique_ptr<Gtk::Widget> widget_;
};

// The factory for the router's root stack: route pages from `screens`, the
// organization shell with its own provider scope.
[[nodiscard]] PageStackView::Factory rootPageFactory(const Screens& screens, ProviderContainer& root, Router& router);

}  // namespace klemvora
