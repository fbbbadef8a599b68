/*
 * Puts a day filter above a class list and shows the pair as a bottom sheet in two ways. One
 * closes on a tap and then hands the class to its caller; the other stays open and lays the
 * check-in over itself. Both go to the root navigator's overlay, and their callbacks hold the
 * DialogHandle by reference, so the handle must outlive the sheet.
 */
#include "features/attendance/presentation/widgets/select_class_form.h"

#include <utility>

#include "app/routing/app_router.h"
#include "features/attendance/presentation/widgets/visitor_check_in_form.h"

namespace klemvora {

ClassPickerSheet::ClassPickerSheet(ProviderContainer& container, const Glib::ustring& title,
                                   const Glib::ustring& closeLabel, std::optional<std::string> selectedId,
                                   std::function<void(const ClassModel&)> picked)
    : FormScaffold(title),
      // The day filter first: the list's first load is then of that day.
      days_(container),
      list_(container, std::move(selectedId), std::move(picked)),
      close_(addAction(closeLabel, ActionStyle::text)) {
  set_size_request(520, -1);
  addRow(days_);
  list_.set_size_request(-1, 360);
  addRow(list_);
  show_all();
}

ClassPickerSheet& ClassPickerSheet::show(DialogHandle& handle, ProviderContainer& container,
                                         std::optional<std::string> selectedId,
                                         std::function<void(const ClassModel&)> picked) {
  auto sheet = std::make_unique<ClassPickerSheet>(
      container, "Выберите занятие", "Отмена", std::move(selectedId),
      [&handle, picked = std::move(picked)](const ClassModel& model) {
        // Copied first because closing may destroy the sheet, and with it this closure and its
        // `picked`. The caller hears of the class after the close, and an empty callback is
        // skipped.
        const auto done = picked;
        handle.close();
        if (done) done(model);
      });
  ClassPickerSheet* built = sheet.get();
  built->closeButton().signal_clicked().connect([&handle] { handle.close(); });
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(sheet),
                     {.title = "Выберите занятие",
                      .placement = DialogPlacement::bottom,
                      .dismissal = {.onEscape = true, .onClickOutside = true}});
}

SelectClassForm::SelectClassForm(ProviderContainer& container, DialogHandle& self)
    : ClassPickerSheet(container, "Выбор занятия", "Закрыть", std::nullopt,
                       [this, &container](const ClassModel& model) {
                         // checkIn_ is this sheet's own handle, separate from the `self` it is
                         // shown through, so opening the check-in does not replace the picker.
                         VisitorCheckInForm::show(checkIn_, container, model);
                       }) {
  closeButton().signal_clicked().connect([&self] { self.close(); });
}

SelectClassForm& SelectClassForm::show(DialogHandle& handle, ProviderContainer& container) {
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay,
                     std::make_unique<SelectClassForm>(container, handle),
                     {.title = "Выбор занятия",
                      .placement = DialogPlacement::bottom,
                      .dismissal = {.onEscape = true, .onClickOutside = true}});
}

}  // namespace klemvora
