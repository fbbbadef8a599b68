#pragma once

#include <gtkmm.h>

#include <optional>

#include "features/app_update/domain/entities/update_info.h"
#include "platform/providers/container.h"

namespace klemvora {

// The sidebar's notice of a newer version: its version, the start of its
// changelog, "Скачать" and, unless the update is mandatory, "Напомнить через
// 3 дня" and "Пропустить". Hidden, taking no space, while no update is known.
class UpdateMenuCard : public Gtk::Box {
 public:
  explicit UpdateMenuCard(ProviderContainer& container);
  ~UpdateMenuCard() override;

  [[nodiscard]] Gtk::Label& titleLabel() { return title_; }
  [[nodiscard]] Gtk::Label& changelogLabel() { return changelog_; }
  [[nodiscard]] Gtk::Button& downloadButton() { return download_; }
  [[nodiscard]] Gtk::Button& remindButton() { return remind_; }
  [[nodiscard]] Gtk::Button& skipButton() { return skip_; }

 private:
  void show(const std::optional<UpdateInfo>& update);

  ProviderContainer& container_;
  std::optional<UpdateInfo> update_;
  Gtk::Label title_;
  Gtk::Label changelog_;
  Gtk::Button download_;
  Gtk::Box actions_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button remind_{"Напомнить через 3 дня"};
  Gtk::Button skip_{"Пропустить"};
  Subscription subscription_;
};

// The label "Доступна новая версия 1.4.2 (17)".
[[nodiscard]] Glib::ustring updateAvailableText(const UpdateInfo& update);

// Content for a button: an icon before its label.
[[nodiscard]] Gtk::Widget& iconLabelContent(const char* iconName, const Glib::ustring& label, int iconSize = 18);

}  // namespace klemvora
