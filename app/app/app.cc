#include "app/app.h"

#include <gdk/gdkkeysyms.h>

#include "app/routing/app_router.h"
#include "core/di/first_page_shown_provider.h"
#include "core/presentation/focus_panes.h"
#include "core/presentation/widget_later.h"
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

  signal_hierarchy_changed().connect([this](Gtk::Widget*) { watchWindow(); });

  themeSubscription_ = root_.listen(
      appThemeControllerProvider, [this](const ThemeMode& mode) { applyTheme(mode); },
      {.fireImmediately = true});

  firstDraw_ = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        firstDraw_.disconnect();
        runAfterNextFrame(lifeline_.token(), [this] { root_.read(firstPageShownProvider)->markShown(); });
        return false;
      },
      false);
}

MainApp::~MainApp() {
  windowKeys_.disconnect();
  windowButtons_.disconnect();
  lifeline_.reset();
  firstDraw_.disconnect();
  if (auto key = root_.read(rootNavigatorKeyProvider); key->overlay == this) key->overlay = nullptr;
  themeSubscription_.cancel();
  // The pages go before the router they show.
  routerView_.reset();
  routerSubscription_.cancel();
}

void MainApp::watchWindow() {
  windowKeys_.disconnect();
  windowButtons_.disconnect();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == nullptr) return;
  // On the window, after every control below had its turn: an entry keeps
  // Alt+Left, an open drawer or dialog keeps Escape. F6 and Shift+F6 move
  // between the panes the layouts marked.
  windowKeys_ = window->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
        const bool altLeft = (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) &&
                             modifiers == GDK_MOD1_MASK;
        if (event->keyval == GDK_KEY_F6 && (modifiers == 0 || modifiers == GDK_SHIFT_MASK)) {
          // The panes of the page behind an open dialog are out of reach.
          return dialogCount() == 0 && moveFocusToNextPane(*this, modifiers == GDK_SHIFT_MASK);
        }
        return (escape || altLeft) && backRequested();
      },
      true);
  window->add_events(Gdk::BUTTON_PRESS_MASK);
  windowButtons_ = window->signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        // Button 8 is the mouse's "back" side button.
        return event->type == GDK_BUTTON_PRESS && event->button == 8 && backRequested();
      },
      false);
}

bool MainApp::backRequested() {
  if (dialogCount() > 0 || !canGoBack(*router_)) return false;
  // Going back takes the page away: not inside the event's own handling.
  later(*this, [this] { goBack(*router_); });
  return true;
}

void MainApp::applyTheme(ThemeMode mode) {
  mode_ = mode;
  Brightness brightness = systemBrightness_.current();
  if (mode == ThemeMode::light) brightness = Brightness::light;
  if (mode == ThemeMode::dark) brightness = Brightness::dark;
  AppTheme::apply(brightness, get_screen());
}

}  // namespace klemvora
