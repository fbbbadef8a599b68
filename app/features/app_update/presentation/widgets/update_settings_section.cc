/*
 * Presents the update state and the automatic-check switch in the settings and sends the user's
 * actions to their notifiers. Two subscriptions drive the display: showUpdate handles the found
 * version and the progress of a check, showSwitch the flag. A manual check runs on both paths,
 * since its state changes arrive through showUpdate while its completion picks the message. Both
 * paths end in showStatus, which draws the status line from checkFailed_ and statusMessage_, so
 * these must be set before it is called.
 */
#include "features/app_update/presentation/widgets/update_settings_section.h"

#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/app_update/presentation/providers/app_update_provider.h"
#include "features/app_update/presentation/widgets/update_menu_card.h"
#include "features/app_update/presentation/widgets/update_notice_styles.h"

namespace klemvora {

UpdateSettingsSection::UpdateSettingsSection(ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), container_(container) {
  installUpdateNoticeStyles();

  // 1. The newer version, while one is known.
  updateBlock_.get_style_context()->add_class("kv-update-box");
  updateTitle_.set_xalign(0.0f);
  updateTitle_.set_line_wrap(true);
  updateTitle_.get_style_context()->add_class("kv-update-title");
  changelog_.set_xalign(0.0f);
  changelog_.set_line_wrap(true);
  changelog_.get_style_context()->add_class("kv-update-body");
  updateTexts_.pack_start(updateTitle_, false, false);
  updateTexts_.pack_start(changelog_, false, false);
  updateBlock_.pack_start(updateTexts_, true, true);
  download_.get_style_context()->add_class("kv-filled-button");
  download_.set_valign(Gtk::ALIGN_CENTER);
  download_.signal_clicked().connect([this] {
    if (update_) container_.notifier(appUpdateProvider).downloadUpdate(update_->url);
  });
  updateBlock_.pack_end(download_, false, false);
  // The children are shown first, because show_all would skip the block once the flag is set;
  // afterwards showUpdate only toggles the block.
  updateBlock_.show_all();
  updateBlock_.set_no_show_all(true);
  pack_start(updateBlock_, false, false);

  // 2. The switch, with the installed version known at once: it is compiled in.
  const InstalledVersion installed = container_.read(updateRepositoryProvider)->getCurrentVersionInfo();
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("software-update-available-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  icon->set_pixel_size(24);
  setAccessibleName(switch_, "Проверять при запуске");
  // This signal fires for set_active as well as for the user's click. The guard lets only the
  // click through, so showing a stored value does not store it again.
  switch_.property_active().signal_changed().connect([this] {
    if (showingSwitch_) return;
    container_.notifier(autoCheckUpdatesProvider).toggle(switch_.get_active());
  });
  // A tap on the row asks for the opposite of the flag last shown and leaves the switch alone; the
  // new value comes back through showSwitch.
  switchRow_ = Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
      .title = "Проверять при запуске",
      .subtitle = "Текущая версия: " + installed.version + " (" + installed.buildNumberText + ")",
      .leading = icon,
      .trailing = &switch_,
      .onTap = [this] { container_.notifier(autoCheckUpdatesProvider).toggle(!autoCheck_); },
      .trailingIsTheControl = true,
      .isFirst = true,
      .isLast = true});
  pack_start(*switchRow_, false, false);

  // 3. The manual check and what it found.
  status_.set_xalign(0.0f);
  status_.set_line_wrap(true);
  status_.get_style_context()->add_class("kv-update-status");
  checkRow_.pack_start(status_, true, true);
  refreshIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refreshIcon_.set_pixel_size(18);
  spinner_.set_size_request(16, 16);
  // The icon and the spinner sit side by side, but showUpdate keeps just one of them visible, so
  // they appear to swap places.
  checkContent_.pack_start(refreshIcon_, false, false);
  checkContent_.pack_start(spinner_, false, false);
  checkContent_.pack_start(*Gtk::make_managed<Gtk::Label>("Проверить обновления"), false, false);
  check_.add(checkContent_);
  setAccessibleName(check_, "Проверить обновления");
  check_.get_style_context()->add_class("kv-text-button");
  check_.signal_clicked().connect([this] { checkManually(); });
  checkRow_.pack_end(check_, false, false);
  pack_start(checkRow_, false, false);
  show_all();
  // Shown and hidden by showUpdate and showStatus alone; the settings page's
  // show_all must not bring them back.
  for (Gtk::Widget* shownByState : std::initializer_list<Gtk::Widget*>{&spinner_, &refreshIcon_, &status_}) {
    shownByState->set_no_show_all(true);
  }

  // Subscribing comes last because the callbacks are asked to fire immediately and use the widgets
  // set up above.
  switchSubscription_ = container_.listen(
      autoCheckUpdatesProvider, [this](const AsyncValue<bool>& value) { showSwitch(value); },
      {.fireImmediately = true});
  updateSubscription_ = container_.listen(
      appUpdateProvider, [this](const AsyncValue<std::optional<UpdateInfo>>& value) { showUpdate(value); },
      {.fireImmediately = true});
}

UpdateSettingsSection::~UpdateSettingsSection() {
  // Ends the tokens handed to running checks, so a completion that arrives later returns before it
  // touches this object.
  life_.reset();
  updateSubscription_.cancel();
  switchSubscription_.cancel();
}

void UpdateSettingsSection::checkManually() {
  statusMessage_.reset();
  showStatus();
  container_.notifier(appUpdateProvider)
      .checkManually()
      .then([this, alive = life_.token()](const Result<std::optional<UpdateInfo>>& result) {
        if (!alive) return;
        // The result alone cannot tell a failure: after an error the state still carries the
        // update known before, and that is the value returned. The flag comes from showUpdate,
        // which must have seen the final state by now. When a check succeeds and finds an update,
        // no message is set, as the block above already shows it.
        if (checkFailed_) {
          statusMessage_ = kFailedMessage;
        } else if (!result.ok() || !result.value()) {
          statusMessage_ = kUpToDateMessage;
        }
        showStatus();
      });
}

void UpdateSettingsSection::showUpdate(const AsyncValue<std::optional<UpdateInfo>>& value) {
  const std::optional<UpdateInfo>* offer = value.valueOrNull();
  update_ = offer != nullptr ? *offer : std::nullopt;
  // An error counts only once loading is over, so one left from the previous check is not reported
  // while a new one runs.
  checkFailed_ = value.hasError() && !value.isLoading();
  updateBlock_.set_visible(update_.has_value());
  if (update_) {
    updateTitle_.set_text(updateAvailableText(*update_));
    changelog_.set_text(update_->changelog);
    changelog_.set_visible(!update_->changelog.empty());
  }
  const bool loading = value.isLoading();
  refreshIcon_.set_visible(!loading);
  spinner_.set_visible(loading);
  if (loading) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  // Loading of the shared state blocks the button whoever started the check, so a click cannot
  // start a second one meanwhile.
  check_.set_sensitive(!loading);
  showStatus();
}

void UpdateSettingsSection::showSwitch(const AsyncValue<bool>& value) {
  // Counts as on while it is still being read.
  autoCheck_ = value.hasValue() ? value.value() : true;
  // set_active notifies before it returns, so the flag has to be raised around exactly this call.
  showingSwitch_ = true;
  switch_.set_active(autoCheck_);
  showingSwitch_ = false;
}

// The color follows checkFailed_ and the visibility follows the message. A failure without a
// message, such as one already in the state when the section opens, therefore shows nothing.
void UpdateSettingsSection::showStatus() {
  auto style = status_.get_style_context();
  if (checkFailed_) {
    style->add_class("kv-update-status-error");
  } else {
    style->remove_class("kv-update-status-error");
  }
  status_.set_text(statusMessage_.value_or(""));
  status_.set_visible(statusMessage_.has_value());
}

}  // namespace klemvora
