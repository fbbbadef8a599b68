#pragma once

#include <gtkmm.h>

#include <array>

#include "app/routing/app_screens.h"
#include "core/theme/theme_mode.h"
#include "platform/providers/container.h"

namespace klemvora {

class PageHeader;
class UpdateSettingsSection;

// A radio button that Tab stops at like any other control: GTK's group moves
// focus only to the chosen button and leaves the others to the arrow keys,
// which a keyboard user may not know to try.
class TabStopRadioButton : public Gtk::RadioButton {
 protected:
  bool on_focus(Gtk::DirectionType direction) override;
};

// The application settings ("/settings", pushed over the page it was opened
// from): the update block and the choice of theme, which applies at once to
// the whole application and is stored.
class SettingsScreen : public Gtk::Box {
 public:
  explicit SettingsScreen(ScreenContext context);
  ~SettingsScreen() override;

  [[nodiscard]] Gtk::RadioButton& themeButton(ThemeMode mode) { return themeButtons_.at(static_cast<int>(mode)); }
  [[nodiscard]] UpdateSettingsSection& updateSection() { return *updateSection_; }
  [[nodiscard]] PageHeader& header() { return *header_; }

 private:
  void showThemeMode(ThemeMode mode);

  ScreenContext context_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 8};
  UpdateSettingsSection* updateSection_ = nullptr;
  // In the order of ThemeMode: system, light, dark.
  std::array<TabStopRadioButton, 3> themeButtons_;
  bool showingMode_ = false;
  Subscription themeSubscription_;
};

}  // namespace klemvora
