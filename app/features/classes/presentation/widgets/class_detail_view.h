#pragma once

#include <gtkmm.h>

#include <array>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/record_detail_view.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/domain/classes_update_type.h"

namespace klemvora {

inline constexpr const char* kClassesDeleteFailedToast = "Не удалось удалить занятия";
inline constexpr const char* kClassesDeletedToastPrefix = "Занятий удалено: ";

// "Удалить занятие?": the class's name and start and, for a member of a
// series, the scope (this class first), which is off while the deletion runs.
class ClassDeleteDialog : public ConfirmDialog {
 public:
  explicit ClassDeleteDialog(const ClassModel& model);

  [[nodiscard]] ClassesUpdateType scope() const;
  // Null for a class without a series.
  [[nodiscard]] Gtk::RadioButton* scopeButton(ClassesUpdateType type);
  [[nodiscard]] ProgressButton& deleteButton() { return confirmButton(); }
  void setBusy(bool busy) override;

 private:
  bool series_;
  Gtk::Box scopeBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::RadioButton::Group group_;
  std::array<Gtk::RadioButton, 3> scopes_;
};

// Its == compares every field the page shows.
template <>
inline constexpr bool kRecordEqualityIsFieldwise<ClassModel> = true;

// One class of the open organization as stored, deleted ones included, and
// following every change: its rows, the deleted banner, and for a live class
// "Удалить" (by scope for a series) and "Редактировать"; the link to its
// visits. Its margins follow the width it gets.
class ClassDetailView : public RecordDetailView<ClassModel> {
 public:
  ClassDetailView(ScreenContext context, std::string classId, ListDetailContext list);

  // "Отметить посетителей": the check-in of this class.
  [[nodiscard]] Gtk::Button* checkInButton() const { return checkIn_; }

 private:
  void showRecord(const ClassModel& model) override;
  void recordCleared() override { checkIn_ = nullptr; }
  void confirmDelete(const ClassModel& model);
  void goToVisits();

  ScreenContext context_;
  Gtk::Button* checkIn_ = nullptr;
};

}  // namespace klemvora
