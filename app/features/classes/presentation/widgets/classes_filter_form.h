#pragma once

#include <gtkmm.h>

#include <chrono>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "platform/providers/container.h"
#include "platform/providers/providers.h"

namespace klemvora {

// The day picker of the timetable: "Предыдущий день", the read-only
// "Дата начала занятия" that opens a calendar, "Следующий день". It starts
// at today and writes the one shared day filter of `container` at once, in
// its constructor: made before the list's controller, it spares that list a
// first load of the whole timetable. The buttons step one calendar day; the
// calendar runs from 1 January 2020 to 3,650 days after the shown day.
class ClassesFilterForm : public Gtk::Box {
 public:
  explicit ClassesFilterForm(ProviderContainer& container);

  [[nodiscard]] std::chrono::year_month_day day() const { return day_; }
  void setDay(std::chrono::year_month_day day);

  [[nodiscard]] Gtk::Button& previousButton() { return previous_; }
  [[nodiscard]] Gtk::Button& nextButton() { return next_; }
  [[nodiscard]] Gtk::Entry& dateField() { return field_; }
  [[nodiscard]] DatePicker& picker() { return picker_; }

 private:
  ProviderContainer& container_;
  std::chrono::year_month_day day_;
  AppIconButton previous_{"go-previous-symbolic", "Предыдущий день"};
  Gtk::Box fieldBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label label_{"Дата начала занятия"};
  Gtk::Entry field_;
  AppIconButton next_{"go-next-symbolic", "Следующий день"};
  DatePicker picker_;
  // Keeps the filter alive while the picker shows its day.
  Subscription filter_;
};

}  // namespace klemvora
