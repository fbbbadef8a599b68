#pragma once

// What the create and the edit sheet of a class share: the name, the start
// and end pickers and the description, with their rules.

#include <gtkmm.h>

#include <optional>
#include <string>

#include "core/presentation/widgets/date_time_pickers.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "core/utils/date_extensions.h"

namespace klemvora {

class ClassFormFields {
 public:
  // Adds "Название", the four date and time fields and "Описание" to `form`,
  // showing `start` and `end`. Days run from 1 January 2020 to 730 days
  // after the shown day, which moves on with each later pick.
  ClassFormFields(FormScaffold& form, dates::LocalTime start, dates::LocalTime end);

  [[nodiscard]] dates::LocalTime start() const { return startDate_.value(); }
  [[nodiscard]] dates::LocalTime end() const { return endDate_.value(); }

  // Shows every message (the range one under all four date and time fields);
  // true when none.
  bool validate();
  // Called after every change of a field, a pick included.
  sigc::signal<void()>& signalChanged() { return changed_; }

  [[nodiscard]] FormField& name() { return name_; }
  [[nodiscard]] MultilineFormField& description() { return description_; }
  [[nodiscard]] FormField& startDateField() { return startDateField_; }
  [[nodiscard]] FormField& startTimeField() { return startTimeField_; }
  [[nodiscard]] FormField& endDateField() { return endDateField_; }
  [[nodiscard]] FormField& endTimeField() { return endTimeField_; }
  [[nodiscard]] DatePicker& startDatePicker() { return startDate_; }
  [[nodiscard]] TimePicker& startTimePicker() { return startTime_; }
  [[nodiscard]] DatePicker& endDatePicker() { return endDate_; }
  [[nodiscard]] TimePicker& endTimePicker() { return endTime_; }

  [[nodiscard]] std::string trimmedName() const;
  [[nodiscard]] std::string trimmedDescription() const;
  void setSensitive(bool sensitive);

 private:
  // One side (start or end): both pickers hold the same value.
  void picked(DatePicker& date, TimePicker& time, dates::LocalTime value);

  FormField& name_;
  Gtk::Grid times_;
  FormField startDateField_{"Дата начала", std::nullopt};
  FormField startTimeField_{"Время начала", std::nullopt};
  FormField endDateField_{"Дата окончания", std::nullopt};
  FormField endTimeField_{"Время окончания", std::nullopt};
  DatePicker startDate_;
  TimePicker startTime_;
  DatePicker endDate_;
  TimePicker endTime_;
  MultilineFormField description_{"Описание"};
  sigc::signal<void()> changed_;
};

}  // namespace klemvora
