#include "app/routing/app_screens.h"

#include "app/routing/app_router.h"
#include "app/routing/organization_shell.h"
#include "features/organizations/presentation/screens/organization_screens.h"

namespace klemvora {

std::unique_ptr<PageView> makePlaceholderPage(const std::string& title) {
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  page->get_style_context()->add_class("kv-page");
  auto* bar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
  bar->get_style_context()->add_class("kv-page-header");
  auto* label = Gtk::manage(new Gtk::Label(title));
  label->get_style_context()->add_class("kv-page-title");
  label->set_xalign(0);
  label->set_margin_start(24);
  label->set_margin_top(16);
  label->set_margin_bottom(16);
  bar->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  page->pack_start(*bar, Gtk::PACK_SHRINK);
  page->show_all();
  return std::make_unique<WidgetPageView>(std::move(page));
}

namespace {

ScreenFactory placeholder(std::string title) {
  return [title = std::move(title)](const Page&, ScreenContext) { return makePlaceholderPage(title); };
}

}  // namespace

Screens appScreens() {
  using namespace routes;
  Screens screens;
  screens.pages = {
      {kOrganizationList, placeholder("Выберите организацию")},
      {kSettings, placeholder("Настройки")},
  };
  screens.notFound = [](const Page& page, ScreenContext) {
    return makePlaceholderPage("Страница не найдена: " + page.match.location.uri());
  };
  // Each feature adds its finished screens (the organization list over its
  // placeholder) and the frame of the organization shell.
  registerOrganizationScreens(screens);
  return screens;
}

namespace {

std::unique_ptr<PageView> makeRoutePage(const Screens& screens, const Page& page, ScreenContext context) {
  if (page.kind == Page::Kind::route) {
    if (auto found = screens.pages.find(page.name); found != screens.pages.end()) return found->second(page, context);
  }
  return screens.notFound(page, context);
}

}  // namespace

PageStackView::Factory rootPageFactory(const Screens& screens, ProviderContainer& root, Router& router) {
  return [&screens, &root, &router](const Page& page) -> std::unique_ptr<PageView> {
    if (page.kind == Page::Kind::shell) {
      return std::make_unique<OrganizationShellView>(
          page, root, router, screens.shellFrame,
          [&screens, &router](const Page& inner, ProviderContainer& scope) {
            return makeRoutePage(screens, inner, ScreenContext{scope, router});
          });
    }
    return makeRoutePage(screens, page, ScreenContext{root, router});
  };
}

}  // namespace klemvora
