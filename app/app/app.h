#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/routing/app_screens.h"
#include "core/presentation/app_overlay_host.h"
#include "core/theme/system_brightness.h"
#include "core/theme/theme_mode.h"
#include "platform/providers/container.h"
#include "platform/scheduling.h"

namespace klemvora {

class Router;
class RouterView;

// The root view: the router's pages in the window's overlay host, in the
// theme the user chose. It keeps the router and the theme controller alive
// for the whole run, and tells work that waits for the first page (the
// automatic update check) when that page has been drawn. On a page opened
// over another one, Escape, Alt+Left and the mouse's back button go back
// (while no dialog is open); F6 and Shift+F6 move the focus between the
// window's panes.
class MainApp final : public AppOverlayHost {
 public:
  MainApp(ProviderContainer& root, Screens screens);
  ~MainApp() override;

  [[nodiscard]] Router& router() const { return *router_; }
  [[nodiscard]] RouterView& routerView() const { return *routerView_; }

 private:
  void applyTheme(ThemeMode mode);
  void watchWindow();
  [[nodiscard]] bool backRequested();

  ProviderContainer& root_;
  Screens screens_;
  std::shared_ptr<Router> router_;
  std::unique_ptr<RouterView> routerView_;
  SystemBrightness systemBrightness_;
  ThemeMode mode_ = ThemeMode::system;
  Subscription routerSubscription_;
  Subscription themeSubscription_;
  sigc::connection windowKeys_;
  sigc::connection windowButtons_;
  sigc::connection firstDraw_;
  Lifeline lifeline_;
};

}  // namespace klemvora
