#pragma once

#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "core/presentation/widgets/form_scaffold.h"

namespace klemvora {

// A ticket's day field: a read-only text opening a calendar, empty while no
// day is set. With `clearable` it ends in "Очистить дату" while it shows a
// day, and in the calendar icon otherwise.
class TicketDateField {
 public:
  TicketDateField(FormField& field, bool clearable);

  // Shows `day` (none: empty); the calendar opens on it, or on `fallback`
  // while empty, and offers the days from `first` to 730 days after that.
  // Nothing is reported.
  void show(std::optional<std::chrono::year_month_day> day, std::chrono::year_month_day fallback,
            std::chrono::year_month_day first);

  // A day picked, or none when cleared.
  std::function<void(std::optional<std::chrono::year_month_day>)> onChanged{};

  [[nodiscard]] FormField& field() { return field_; }
  [[nodiscard]] DatePicker& picker() { return picker_; }
  // Null unless clearable; shown only while a day is.
  [[nodiscard]] AppIconButton* clearButton() { return clear_.get(); }

 private:
  FormField& field_;
  DatePicker picker_;
  std::unique_ptr<AppIconButton> clear_;
};

}  // namespace klemvora
