#pragma once

#include <gtkmm.h>

#include <array>
#include <functional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/domain/classes_update_type.h"
#include "features/classes/presentation/widgets/class_form_fields.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kClassesUpdatedToastPrefix = "Занятия обновлены: ";
inline constexpr const char* kClassesUpdateFailedToast = "Не удалось обновить занятия";

// The "Редактировать занятие" sheet for `model`: its fields are checked from
// the first change on. A member of a series offers the scope of the change
// (this class first); a one-off class is changed alone.
class ClassesUpdateForm : public FormScaffold {
 public:
  ClassesUpdateForm(ProviderContainer& container, ClassModel model, std::function<void()> close);

  // Shows the sheet through `handle` at the bottom of `host`: Escape and a
  // click outside close it, except while it saves, whose outcome the sheet
  // itself reports.
  static ClassesUpdateForm& show(DialogHandle& handle, AppOverlayHost* host, ProviderContainer& container, ClassModel model);

  void save();
  [[nodiscard]] bool saving() const { return saving_; }

  [[nodiscard]] ClassFormFields& fields() { return fields_; }
  // Null for a class without a series.
  [[nodiscard]] Gtk::RadioButton* scopeButton(ClassesUpdateType type);
  [[nodiscard]] ProgressButton& saveButton() { return save_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }

 private:
  [[nodiscard]] ClassesUpdateType scope() const;
  void setSaving(bool saving);

  ProviderContainer& container_;
  ClassModel model_;
  std::function<void()> close_;
  ClassFormFields fields_;
  Gtk::Box scopeBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label scopeCaption_{"Применить изменения к:"};
  Gtk::RadioButton::Group group_;
  std::array<Gtk::RadioButton, 3> scopes_;
  Gtk::Button& cancel_;
  ProgressButton& save_;
  bool validating_ = false;
  bool saving_ = false;
};

}  // namespace klemvora
