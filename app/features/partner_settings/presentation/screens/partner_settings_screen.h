#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/organizations/presentation/widgets/organization_page.h"
#include "features/partner_settings/domain/partner_setting_entity.h"
#include "platform/providers/async_value.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kPartnerSettingsSavedToast = "Настройки сохранены";
inline constexpr const char* kPartnerSettingsSaveFailedToast = "Не удалось сохранить настройки";

// "Настройки партнерской программы": what the partner program does, and its
// percent and period for the open organization, read, checked as typed and
// saved. The fields take the stored values again whenever they are read
// anew (after a save, or for another organization's database).
class PartnerSettingsScreen : public OrganizationPage {
 public:
  explicit PartnerSettingsScreen(ScreenContext context);
  ~PartnerSettingsScreen() override;

  [[nodiscard]] FormField& percentField() { return percent_; }
  [[nodiscard]] FormField& maxDaysField() { return maxDays_; }
  [[nodiscard]] Gtk::Button& saveButton() { return save_; }
  // "loading", "error" or "form": what stands under the paragraphs.
  [[nodiscard]] Glib::ustring shownState() const { return state_.get_visible_child_name(); }

  // What "Сохранить" and Enter in the days field do.
  void save();

 private:
  void show(const AsyncValue<PartnerSettingEntity>& settings);
  void touched(FormField& field);
  void validateTouched();
  bool validate();

  ScreenContext context_;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Stack state_;
  Gtk::Spinner spinner_;
  Gtk::Label error_{"Ошибка базы данных"};
  CenteredColumn formColumn_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 8};
  FormField percent_{"Процент вознаграждения", std::nullopt};
  FormField maxDays_{"Период действия (дней)", std::nullopt};
  Gtk::Button save_{"Сохранить"};
  // Fields the user has changed: checked on every change from then on.
  std::vector<FormField*> touched_;
  // The fields are being filled from the stored values, not typed in.
  bool filling_ = false;
  Subscription settings_;
};

}  // namespace klemvora
