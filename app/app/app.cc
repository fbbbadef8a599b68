#include "app/app.h"

#include "app/routing/app_router.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_theme_controller.h"
#include "platform/router/page_stack_view.h"

namespace klemvora {

MainApp::MainApp(ProviderContainer& root, Screens screens)
    : root_(root),
      screens_(std::move(screens)),
      systemBrightness_([this](Brightness) {
        if (mode_ == ThemeMode::system) applyTheme(mode_);
      }) {
  // Overlays reach the root of the window through the navigator key.
  root_.read(rootNavigatorKeyProvider)->overlay = this;

  routerSubscription_ = root_.listen(goRouterProvider, [](const std::shared_ptr<Router>&) {});
  router_ = root_.read(goRouterProvider);
  // From the first page on, so the open organization is known on every page,
  // "/settings" included.
  (void)root_.read(currentOrgIdProvider);
  routerView_ = std::make_unique<RouterView>(*router_, rootPageFactory(screens_, root_, *router_));
  routerView_->show();
  setContent(*routerView_);

  themeSubscription_ = root_.listen(
      appThemeControllerProvider, [this](const ThemeMode& mode) { applyTheme(mode); },
      {.fireImmediately = true});
}

MainApp::~MainApp() {
  if (auto key = root_.read(rootNavigatorKeyProvider); key->overlay == this) key->overlay = nullptr;
  themeSubscription_.cancel();
  // The pages go before the router they show.
  routerView_.reset();
  routerSubscription_.cancel();
}

void MainApp::applyTheme(ThemeMode mode) {
  mode_ = mode;
  Brightness brightness = systemBrightness_.current();
  if (mode == ThemeMode::light) brightness = Brightness::light;
  if (mode == ThemeMode::dark) brightness = Brightness::dark;
  AppTheme::apply(brightness, get_screen());
}

}  // namespace klemvora
