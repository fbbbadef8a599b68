/*
 * Builds the inputs for a class, keeps the date and time pickers of one side on the same value,
 * and checks what was entered. A choice in either picker goes through picked(), which updates both
 * and then emits changed_, so the owning form can run validate() again. start() and end() read
 * just the date pickers and depend on that pairing.
 */
#include "features/classes/presentation/widgets/class_form_fields.h"

#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"
#include "features/classes/domain/class_form_validator.h"

namespace klemvora {

namespace {

using namespace std::chrono;

constexpr year_month_day kFirstDay = 2020y / January / 1;
constexpr int kDaysAhead = 730;

// The sum is made in whole days because year_month_day has no day arithmetic. From 1 January 2024,
// 730 days lead to 31 December 2025, since 2024 has 366 days.
year_month_day lastDayFor(dates::LocalTime value) {
  return year_month_day{sys_days{dayOf(value)} + days{kDaysAhead}};
}

}  // namespace

ClassFormFields::ClassFormFields(FormScaffold& form, dates::LocalTime start, dates::LocalTime end)
    : name_(form.addField("Название")),
      startDate_(startDateField_.entry(), kFirstDay, lastDayFor(start)),
      startTime_(startTimeField_.entry()),
      endDate_(endDateField_.entry(), kFirstDay, lastDayFor(end)),
      endTime_(endTimeField_.entry()) {
  name_.entry().signal_changed().connect([this] { changed_.emit(); });
  description_.view().get_buffer()->signal_changed().connect([this] { changed_.emit(); });

  times_.set_column_spacing(12);
  times_.set_column_homogeneous(true);
  times_.attach(startDateField_, 0, 0);
  times_.attach(startTimeField_, 1, 0);
  times_.attach(endDateField_, 0, 1);
  times_.attach(endTimeField_, 1, 1);
  form.addRow(times_);
  form.addRow(description_);

  // Values go in before the handlers below are connected, so this first fill can't reach picked().
  startDate_.setValue(start);
  startTime_.setValue(start);
  endDate_.setValue(end);
  endTime_.setValue(end);
  startDate_.signalChosen().connect([this](dates::LocalTime v) { picked(startDate_, startTime_, v); });
  startTime_.signalChosen().connect([this](dates::LocalTime v) { picked(startDate_, startTime_, v); });
  endDate_.signalChosen().connect([this](dates::LocalTime v) { picked(endDate_, endTime_, v); });
  endTime_.signalChosen().connect([this](dates::LocalTime v) { picked(endDate_, endTime_, v); });
}

// The value is written whole to both pickers, so whichever one was used must deliver a complete
// date and time.
void ClassFormFields::picked(DatePicker& date, TimePicker& time, dates::LocalTime value) {
  date.setValue(value);
  time.setValue(value);
  date.setRange(kFirstDay, lastDayFor(value));
  // Emitted last, so a listener that calls start() or end() gets the new value.
  changed_.emit();
}

bool ClassFormFields::validate() {
  const auto nameError = ClassFormValidator::validateName(name_.entry().get_text().raw());
  const auto descriptionError = ClassFormValidator::validateDescription(description_.text());
  // The end comes first in this call, then the start.
  const auto rangeError = ClassFormValidator::validateDateRange(end(), start());
  name_.setError(nameError);
  description_.setError(descriptionError);
  for (FormField* field : {&startDateField_, &startTimeField_, &endDateField_, &endTimeField_}) {
    field->setError(rangeError);
  }
  return !nameError && !descriptionError && !rangeError;
}

std::string ClassFormFields::trimmedName() const { return std::string(text::trim(name_.entry().get_text().raw())); }

std::string ClassFormFields::trimmedDescription() const { return std::string(text::trim(description_.text())); }

void ClassFormFields::setSensitive(bool sensitive) {
  name_.set_sensitive(sensitive);
  times_.set_sensitive(sensitive);
  description_.set_sensitive(sensitive);
}

}  // namespace klemvora
