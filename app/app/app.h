#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/routing/app_screens.h"
#include "core/presentation/app_overlay_host.h"
#include "core/theme/system_brightness.h"
#include "core/theme/theme_mode.h"
#include "platform/providers/container.h"

namespace klemvora {

class Router;
class RouterView;

// The root view: the router's pages in the window's overlay host, in the
// theme the user chose. It keeps the router and the theme controller alive
// for the whole run.
class MainApp final : public AppOverlayHost {
 public:
  MainApp(ProviderContainer& root, Screens screens);
  ~MainApp() override;

  [[nodiscard]] Router& router() const { return *router_; }
  [[nodiscard]] RouterView& routerView() const { return *routerView_; }

 private:
  void applyTheme(ThemeMode mode);

  ProviderContainer& root_;
  Screens screens_;
  std::shared_ptr<Router> router_;
  std::unique_ptr<RouterView> routerView_;
  SystemBrightness systemBrightness_;
  ThemeMode mode_ = ThemeMode::system;
  Subscription routerSubscription_;
  Subscription themeSubscription_;
};

}  // namespace klemvora
