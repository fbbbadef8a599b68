#include "features/classes/presentation/widgets/classes_create_form.h"

#include <chrono>
#include <exception>
#include <utility>

#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/classes/domain/class_form_validator.h"
#include "features/classes/presentation/controllers/classes_controller.h"

namespace klemvora {

namespace {

// The most characters the count field takes.
constexpr int kCountMaxLength = 15;

// Now on the wall clock, to the whole minute: start and end begin equal.
dates::LocalTime nowToTheMinute() {
  return std::chrono::floor<std::chrono::minutes>(dates::toLocal(
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())));
}

}  // namespace

const TextInputFormatter& repeatCountInputFormatter() { return AppInputFormatters::digitsWithoutLeadingZeros(); }

ClassesCreateForm::ClassesCreateForm(ProviderContainer& container, std::function<void()> close)
    : FormScaffold("Добавить занятия"),
      container_(container),
      close_(std::move(close)),
      fields_(*this, nowToTheMinute(), nowToTheMinute()),
      count_((addRow(repeatBox_), addField("Общее количество повторений"))),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(480, -1);
  fields_.name().entry().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);

  repeatLabel_.set_xalign(0);
  repeatLabel_.get_style_context()->add_class("kv-field-label");
  repeatLabel_.set_mnemonic_widget(repeat_);
  for (ClassRepeatType type : kClassRepeatTypes) repeat_.append(std::string(label(type)));
  repeat_.set_active(static_cast<int>(ClassRepeatType::weekly));
  setAccessibleName(repeat_, "Повторять");
  repeatBox_.pack_start(repeatLabel_, Gtk::PACK_SHRINK);
  repeatBox_.pack_start(repeat_, Gtk::PACK_SHRINK);
  repeat_.signal_changed().connect([this] {
    const bool repeats = kind() != ClassRepeatType::none;
    if (!repeats) count_.entry().set_text("1");
    count_.entry().set_sensitive(repeats && !saving_);
    if (validating_) validate();
  });

  count_.entry().set_text("1");
  count_.entry().set_max_length(kCountMaxLength);
  count_.entry().set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  attachInputFormatter(count_.entry(), repeatCountInputFormatter());
  count_.entry().signal_changed().connect([this] {
    if (validating_) validate();
  });
  fields_.signalChanged().connect([this] {
    if (validating_) validate();
  });

  cancel_.signal_clicked().connect([this] {
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });
}

ClassRepeatType ClassesCreateForm::kind() const {
  const int active = repeat_.get_active_row_number();
  return active < 0 ? ClassRepeatType::weekly : kClassRepeatTypes.at(static_cast<std::size_t>(active));
}

bool ClassesCreateForm::validate() {
  const bool fieldsPass = fields_.validate();
  const auto countError = ClassFormValidator::validateRepeatCount(count_.entry().get_text().raw());
  count_.setError(countError);
  return fieldsPass && !countError;
}

void ClassesCreateForm::setSaving(bool saving) {
  saving_ = saving;
  cancel_.set_sensitive(!saving);
  save_.set_sensitive(!saving);
  fields_.setSensitive(!saving);
  repeat_.set_sensitive(!saving);
  count_.entry().set_sensitive(!saving && kind() != ClassRepeatType::none);
  save_.setBusy(saving);
}

void ClassesCreateForm::save() {
  if (saving_) return;
  validating_ = true;
  if (!validate()) return;
  setSaving(true);
  const ClassFormModelCreate form{fields_.trimmedName(), fields_.trimmedDescription(), fields_.start(),
                                  fields_.end(), std::stoll(count_.entry().get_text().raw()), kind()};
  bool stored = false;
  try {
    stored = container_.notifier(classesControllerProvider).createClasses(form);
  } catch (const std::exception& error) {
    g_warning("adding classes failed: %s", error.what());
  }
  setSaving(false);
  auto snackBar = container_.read(snackBarServiceProvider);
  if (!stored) {
    snackBar->showError(kClassesCreateFailedToast);
    return;
  }
  if (get_parent() != nullptr) close_();
  snackBar->showSuccess(kClassesCreatedToast);
}

}  // namespace klemvora
