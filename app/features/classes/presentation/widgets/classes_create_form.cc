/*
 * Collects a class and its repetition, checks the input and stores it through the timetable's
 * controller. save() switches checking on, validates, locks the inputs while createClasses() runs,
 * unlocks them, and then closes the sheet or leaves it open with an error toast. The saving_ flag
 * ties the parts together: it stops a second save, the cancel button and the dismissal set up in
 * show().
 */
#include "features/classes/presentation/widgets/classes_create_form.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/classes/domain/class_form_validator.h"
#include "features/classes/presentation/controllers/classes_controller.h"

namespace klemvora {

namespace {

// Now on the wall clock, to the whole minute: start and end begin equal.
dates::LocalTime nowToTheMinute() {
  // Rounds down, so 14:05:42 becomes 14:05.
  return std::chrono::floor<std::chrono::minutes>(dates::toLocal(
      std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())));
}

}  // namespace

// The order of the rows comes from the order in which members are initialised: fields_ adds its
// own, then the comma expression for count_ adds repeatBox_ before the count field. Moving these
// members in the class would rearrange the sheet.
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
  for (std::size_t i = 0; i < kClassRepeatTypes.size(); ++i) {
    // The id of a choice is its position as text, which kind() turns back into an index. The
    // default set below uses the enum's number instead, so enum values and positions must match.
    repeat_.append(std::to_string(i), std::string(label(kClassRepeatTypes[i])));
  }
  repeat_.setActiveId(std::to_string(static_cast<int>(ClassRepeatType::weekly)));
  repeatBox_.pack_start(repeatLabel_, Gtk::PACK_SHRINK);
  repeatBox_.pack_start(repeat_, Gtk::PACK_SHRINK);
  repeat_.signalChanged().connect([this] {
    const bool repeats = kind() != ClassRepeatType::none;
    // A class that doesn't repeat occurs once, so the count is forced to 1 and locked.
    if (!repeats) count_.entry().set_text("1");
    count_.entry().set_sensitive(repeats && !saving_);
    if (validating_) validate();
  });

  count_.entry().set_text("1");
  makeNumberField(count_.entry());
  count_.entry().signal_changed().connect([this] {
    if (validating_) validate();
  });
  fields_.signalChanged().connect([this] {
    if (validating_) validate();
  });

  cancel_.signal_clicked().connect([this] {
    // Without a parent the sheet is already off the screen, and there is nothing left to close.
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });
}

ClassRepeatType ClassesCreateForm::kind() const {
  // Both stoul() and at() throw on an id they can't use, so a choice must be active before this is
  // called; the constructor sets one.
  return kClassRepeatTypes.at(std::stoul(repeat_.activeId()));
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
  // After a save the count is unlocked only for a repeating class, the same rule as in the handler
  // for the kind.
  count_.entry().set_sensitive(!saving && kind() != ClassRepeatType::none);
  save_.setBusy(saving);
}

void ClassesCreateForm::save() {
  if (saving_) return;
  validating_ = true;
  if (!validate()) return;
  setSaving(true);
  // stoll() throws on text that isn't a number and stands outside the try block, so it has to
  // follow a passed validate().
  const ClassFormModelCreate form{fields_.trimmedName(), fields_.trimmedDescription(), fields_.start(),
                                  fields_.end(), std::stoll(count_.entry().get_text().raw()), kind()};
  bool stored = false;
  try {
    // An exception leaves stored false and so ends in the same error toast as a plain refusal.
    stored = container_.notifier(classesControllerProvider).createClasses(form);
  } catch (const std::exception& error) {
    g_warning("adding classes failed: %s", error.what());
  }
  setSaving(false);
  // Fetched before close_(), which may destroy this sheet; after that call only the local variable
  // is used.
  auto snackBar = container_.read(snackBarServiceProvider);
  if (!stored) {
    snackBar->showError(kClassesCreateFailedToast);
    return;
  }
  if (get_parent() != nullptr) close_();
  snackBar->showSuccess(kClassesCreatedToast);
}

ClassesCreateForm& ClassesCreateForm::show(DialogHandle& handle, AppOverlayHost* host, ProviderContainer& container) {
  auto sheet = std::make_unique<ClassesCreateForm>(container, [&handle] { handle.close(); });
  // Kept because the next call moves the pointer away while its options still need the address of
  // the save button.
  ClassesCreateForm* built = sheet.get();
  auto& form = handle.show(host, std::move(sheet),
                           {.title = "Добавить занятия",
                            .placement = DialogPlacement::bottom,
                            .dismissal = {.onEscape = true, .onClickOutside = true, .dismiss = [&handle] {
                                            // The lookup can give null, so the sheet is tested
                                            // before its saving state is read.
                                            auto* shown = handle.get<ClassesCreateForm>();
                                            if (shown != nullptr && !shown->saving()) handle.close();
                                          }},
                            .defaultWidget = &built->save_});
  return form;
}

}  // namespace klemvora
