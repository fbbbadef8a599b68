/*
 * Builds the settings page and keeps its theme buttons in step with the theme controller. A button
 * the user turns on sends its mode to the controller; the controller's subscription calls
 * showThemeMode, which moves the selection to match. showingMode_ marks that second half, so a
 * selection made by the code is not sent back as a new choice.
 */
#include "features/settings/presentation/screens/settings_screen.h"

#include "app/routing/app_router.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/page_header.h"
#include "core/theme/app_theme_controller.h"
#include "features/app_update/presentation/widgets/update_notice_styles.h"
#include "features/app_update/presentation/widgets/update_settings_section.h"
#include "features/organizations/presentation/widgets/organization_page.h"

namespace klemvora {
namespace {

constexpr int kMaxContentWidth = 839;

struct ThemeChoice {
  ThemeMode mode;
  const char* title;
  const char* icon;
};

constexpr ThemeChoice kThemeChoices[] = {
    {ThemeMode::system, "Системная", "display-brightness-symbolic"},
    {ThemeMode::light, "Светлая", "weather-clear-symbolic"},
    {ThemeMode::dark, "Тёмная", "weather-clear-night-symbolic"},
};

Gtk::Label& heading(const char* text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0.0f);
  label->set_margin_top(16);
  label->set_margin_bottom(4);
  label->set_margin_start(4);
  label->get_style_context()->add_class("kv-settings-heading");
  return *label;
}

}  // namespace

// Returning false once focused lets the container move on to the next widget; returning true again
// would trap Tab here. The direction is ignored.
bool TabStopRadioButton::on_focus(Gtk::DirectionType) {
  if (has_focus()) return false;
  grab_focus();
  return true;
}

SettingsScreen::SettingsScreen(ScreenContext context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  installUpdateNoticeStyles();
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("Настройки", [&router = context_.router] { goBack(router); });
  pack_start(*header_, false, false);

  column_.set_margin_start(16);
  column_.set_margin_end(16);
  column_.set_margin_bottom(24);
  column_.pack_start(heading("Проверка наличия обновлений"), false, false);
  updateSection_ = Gtk::make_managed<UpdateSettingsSection>(context_.container);
  column_.pack_start(*updateSection_, false, false);
  column_.pack_start(heading("Тема оформления"), false, false);

  // The rows have no tap action of their own: only the radio buttons react.
  Gtk::RadioButton::Group group = themeButtons_[0].get_group();
  for (std::size_t i = 0; i < std::size(kThemeChoices); ++i) {
    const ThemeChoice& choice = kThemeChoices[i];
    Gtk::RadioButton& radio = themeButtons_.at(static_cast<int>(choice.mode));
    // The first row is skipped because the group was taken from button 0, its own button. This
    // holds only while kThemeChoices starts with the mode whose value is 0.
    if (i > 0) radio.set_group(group);
    setAccessibleName(radio, choice.title);
    radio.signal_toggled().connect([this, &radio, mode = choice.mode] {
      // A change of choice toggles two buttons: going from light to dark, the light handler finds
      // its button inactive and returns, and only the dark one sends its mode.
      if (showingMode_ || !radio.get_active()) return;
      context_.container.notifier(appThemeControllerProvider).setThemeMode(mode);
    });
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(choice.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon->set_pixel_size(24);
    column_.pack_start(*Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
                           .title = choice.title,
                           .leading = icon,
                           .trailing = &radio,
                           .isFirst = i == 0,
                           .isLast = i + 1 == std::size(kThemeChoices)}),
                       false, false);
  }

  // At most 839 wide, centred; a narrower window gives the whole width.
  auto* centred = Gtk::make_managed<CenteredColumn>(CenteredColumn::atMost(kMaxContentWidth));
  centred->add(column_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  scroller_.add(*centred);
  pack_start(scroller_, true, true);
  show_all();

  // Subscribed last because the immediate first call selects a button, which clears the others
  // only once they share a group.
  themeSubscription_ = context_.container.listen(
      appThemeControllerProvider, [this](const ThemeMode& mode) { showThemeMode(mode); },
      {.fireImmediately = true});
}

// The listener captures this, so it must be cancelled before the buttons it touches are destroyed.
SettingsScreen::~SettingsScreen() { themeSubscription_.cancel(); }

void SettingsScreen::showThemeMode(ThemeMode mode) {
  // set_active runs the toggled handlers before it returns, so the flag covers exactly those
  // calls. For a mode already shown it emits nothing.
  showingMode_ = true;
  themeButton(mode).set_active(true);
  showingMode_ = false;
}

}  // namespace klemvora
