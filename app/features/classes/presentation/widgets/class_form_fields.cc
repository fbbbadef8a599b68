#include "features/classes/presentation/widgets/class_form_fields.h"

#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"
#include "features/classes/domain/class_form_validator.h"

namespace klemvora {

namespace {

using namespace std::chrono;

constexpr year_month_day kFirstDay = 2020y / January / 1;
constexpr int kDaysAhead = 730;

year_month_day lastDayFor(dates::LocalTime value) {
  return year_month_day{sys_days{dayOf(value)} + days{kDaysAhead}};
}

}  // namespace

MultilineFormField::MultilineFormField(const Glib::ustring& label)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), label_(label) {
  label_.set_xalign(0);
  label_.set_mnemonic_widget(view_);
  view_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_.set_accepts_tab(false);
  view_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  view_.set_left_margin(8);
  view_.set_right_margin(8);
  view_.set_top_margin(6);
  view_.set_bottom_margin(6);
  setAccessibleName(view_, label);
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll_.set_shadow_type(Gtk::SHADOW_IN);
  // One line at least, five before it scrolls.
  scroll_.set_propagate_natural_height(true);
  scroll_.set_min_content_height(34);
  scroll_.set_max_content_height(5 * 20 + 12);
  scroll_.add(view_);
  error_.set_xalign(0);
  error_.set_line_wrap(true);
  error_.get_style_context()->add_class("kv-field-error");
  pack_start(label_, Gtk::PACK_SHRINK);
  pack_start(scroll_, Gtk::PACK_SHRINK);
  pack_start(error_, Gtk::PACK_SHRINK);
}

std::string MultilineFormField::text() const { return view_.get_buffer()->get_text().raw(); }

void MultilineFormField::setText(const std::string& text) { view_.get_buffer()->set_text(text); }

void MultilineFormField::setError(const std::optional<std::string>& message) {
  error_.set_text(message.value_or(""));
  view_.get_accessible()->set_description(message.value_or(""));
}

ClassFormFields::ClassFormFields(FormScaffold& form, dates::LocalTime start, dates::LocalTime end)
    : name_(form.addField("Название")),
      startDate_(startDateField_.entry(), kFirstDay, lastDayFor(start)),
      startTime_(startTimeField_.entry()),
      endDate_(endDateField_.entry(), kFirstDay, lastDayFor(end)),
      endTime_(endTimeField_.entry()) {
  name_.entry().set_activates_default(false);
  // Enter in the name goes on to the next field rather than saving.
  name_.entry().signal_activate().connect([this] { startDateField_.entry().grab_focus(); });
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

  startDate_.setValue(start);
  startTime_.setValue(start);
  endDate_.setValue(end);
  endTime_.setValue(end);
  startDate_.signalChosen().connect([this](dates::LocalTime v) { picked(startDate_, startTime_, v); });
  startTime_.signalChosen().connect([this](dates::LocalTime v) { picked(startDate_, startTime_, v); });
  endDate_.signalChosen().connect([this](dates::LocalTime v) { picked(endDate_, endTime_, v); });
  endTime_.signalChosen().connect([this](dates::LocalTime v) { picked(endDate_, endTime_, v); });
}

void ClassFormFields::picked(DatePicker& date, TimePicker& time, dates::LocalTime value) {
  date.setValue(value);
  time.setValue(value);
  date.setRange(kFirstDay, lastDayFor(value));
  changed_.emit();
}

bool ClassFormFields::validate() {
  const auto nameError = ClassFormValidator::validateName(name_.entry().get_text().raw());
  const auto descriptionError = ClassFormValidator::validateDescription(description_.text());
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
