#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "features/app_update/domain/entities/update_info.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"
#include "platform/scheduling.h"

namespace klemvora {

class AppExpressiveListTile;

// The update block of the settings screen: the newer version when one is
// known (with "Скачать", never remind or skip), the automatic-check switch
// with the installed version, and the manual check with its result.
class UpdateSettingsSection : public Gtk::Box {
 public:
  static constexpr const char* kFailedMessage = "Не удалось проверить обновления. Нет соединения с сервером.";
  static constexpr const char* kUpToDateMessage = "Установлена актуальная версия";

  explicit UpdateSettingsSection(ProviderContainer& container);
  ~UpdateSettingsSection() override;

  // Clears the message, waits for the check, then tells how it went (unless
  // the section is gone by then).
  void checkManually();

  [[nodiscard]] Gtk::Widget& updateBlock() { return updateBlock_; }
  [[nodiscard]] Gtk::Label& updateTitle() { return updateTitle_; }
  [[nodiscard]] Gtk::Label& changelogLabel() { return changelog_; }
  [[nodiscard]] Gtk::Button& downloadButton() { return download_; }
  [[nodiscard]] AppExpressiveListTile& switchRow() { return *switchRow_; }
  [[nodiscard]] Gtk::Switch& autoCheckSwitch() { return switch_; }
  [[nodiscard]] Gtk::Label& statusLabel() { return status_; }
  [[nodiscard]] Gtk::Button& checkButton() { return check_; }
  [[nodiscard]] bool checkInProgress() const { return spinner_.get_visible(); }

 private:
  void showUpdate(const AsyncValue<std::optional<UpdateInfo>>& value);
  void showSwitch(const AsyncValue<bool>& value);
  void showStatus();

  ProviderContainer& container_;
  Lifeline life_;
  std::optional<UpdateInfo> update_;
  bool checkFailed_ = false;
  bool autoCheck_ = true;
  bool showingSwitch_ = false;
  std::optional<std::string> statusMessage_;

  Gtk::Box updateBlock_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Box updateTexts_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label updateTitle_;
  Gtk::Label changelog_;
  Gtk::Button download_{"Скачать"};
  Gtk::Switch switch_;
  AppExpressiveListTile* switchRow_ = nullptr;
  Gtk::Box checkRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label status_;
  Gtk::Button check_;
  Gtk::Box checkContent_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image refreshIcon_;
  Gtk::Spinner spinner_;
  Subscription updateSubscription_;
  Subscription switchSubscription_;
};

}  // namespace klemvora
