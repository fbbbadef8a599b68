#pragma once

// The sheets that pick a class of a day: the timetable's day picker over the
// classes of that day.
//  - SelectClassForm, "Выбор занятия": a tap opens the class's check-in over
//    it, and closing the check-in comes back to it; "Закрыть" closes it.
//  - ClassPickerSheet::show for the visits filter: a tap closes it with the
//    class, "отмена" with nothing.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/presentation/widgets/classes_filter_form.h"
#include "features/classes/presentation/widgets/classes_list_widget.h"
#include "platform/providers/container.h"

namespace klemvora {

class ClassPickerSheet : public FormScaffold {
 public:
  ClassPickerSheet(ProviderContainer& container, const Glib::ustring& title, const Glib::ustring& closeLabel,
                   std::optional<std::string> selectedId, std::function<void(const ClassModel&)> picked);

  // The filter's sheet: `picked` gets the tapped class once the sheet has
  // closed; "отмена", Escape or a click outside give nothing.
  static ClassPickerSheet& show(DialogHandle& handle, ProviderContainer& container,
                                std::optional<std::string> selectedId, std::function<void(const ClassModel&)> picked);

  [[nodiscard]] ClassesFilterForm& dayPicker() { return days_; }
  [[nodiscard]] ClassesListWidget& classes() { return list_; }
  [[nodiscard]] Gtk::Button& closeButton() { return close_; }

 private:
  ClassesFilterForm days_;
  ClassesListWidget list_;
  Gtk::Button& close_;
};

// "Выбор занятия" of the visits screen. `container` is the scope whose
// visits list a check-in made from here reloads.
class SelectClassForm : public ClassPickerSheet {
 public:
  SelectClassForm(ProviderContainer& container, DialogHandle& self);

  static SelectClassForm& show(DialogHandle& handle, ProviderContainer& container);

  // The check-in opened over the picker.
  [[nodiscard]] DialogHandle& checkIn() { return checkIn_; }

 private:
  DialogHandle checkIn_;
};

}  // namespace klemvora
