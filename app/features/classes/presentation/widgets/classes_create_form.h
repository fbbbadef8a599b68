#pragma once

#include <gtkmm.h>

#include <functional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/classes/domain/class_repeat_type.h"
#include "features/classes/presentation/widgets/class_form_fields.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kClassesCreatedToast = "Занятия добавлены";
inline constexpr const char* kClassesCreateFailedToast = "Не удалось добавить занятия";

// The "Добавить занятия" sheet: a class, or a daily, weekly or monthly series
// of it, stored through the timetable's controller in `container` (the
// organization's scope). Its fields are checked from the first press of
// "Сохранить" on, and again after every change. `close` takes the sheet off
// the screen.
class ClassesCreateForm : public FormScaffold {
 public:
  ClassesCreateForm(ProviderContainer& container, std::function<void()> close);

  // Shows the sheet through `handle` at the bottom of `host`: Escape and a
  // click outside close it, except while it saves, whose outcome the sheet
  // itself reports.
  static ClassesCreateForm& show(DialogHandle& handle, AppOverlayHost* host, ProviderContainer& container);

  // What "Сохранить" does.
  void save();
  [[nodiscard]] bool saving() const { return saving_; }

  [[nodiscard]] ClassFormFields& fields() { return fields_; }
  [[nodiscard]] ChoiceButton& repeatKind() { return repeat_; }
  [[nodiscard]] FormField& repeatCount() { return count_; }
  [[nodiscard]] ProgressButton& saveButton() { return save_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }

 private:
  [[nodiscard]] ClassRepeatType kind() const;
  bool validate();
  void setSaving(bool saving);

  ProviderContainer& container_;
  std::function<void()> close_;
  ClassFormFields fields_;
  Gtk::Box repeatBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label repeatLabel_{"Повторять"};
  // A menu button, not a combo box: the control a keyboard user reaches is
  // the one the accessibility bus names.
  ChoiceButton repeat_{"Повторять"};
  FormField& count_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  bool validating_ = false;
  bool saving_ = false;
};

}  // namespace klemvora
