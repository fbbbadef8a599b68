#pragma once

#include <gtkmm.h>

#include <array>
#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/classes/domain/class_model.h"
#include "features/classes/domain/classes_update_type.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"

namespace klemvora {

class PageHeader;

inline constexpr const char* kClassesDeleteFailedToast = "Не удалось удалить занятия";
inline constexpr const char* kClassesDeletedToastPrefix = "Занятий удалено: ";

// "Удалить занятие?": the class's name and start and, for a member of a
// series, the scope (this class first). While the deletion runs both
// actions and the scope are off and "Удалить" spins; a click outside never
// closes it, Escape does while it is not busy.
class ClassDeleteDialog : public FormScaffold {
 public:
  explicit ClassDeleteDialog(const ClassModel& model);

  [[nodiscard]] ClassesUpdateType scope() const;
  // Null for a class without a series.
  [[nodiscard]] Gtk::RadioButton* scopeButton(ClassesUpdateType type);
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& deleteButton() { return delete_; }
  [[nodiscard]] bool busy() const { return busy_; }
  void setBusy(bool busy);

 private:
  bool series_;
  Gtk::Box scopeBox_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::RadioButton::Group group_;
  std::array<Gtk::RadioButton, 3> scopes_;
  Gtk::Button& cancel_;
  ProgressButton& delete_;
  bool busy_ = false;
};

// One class of the open organization as stored, deleted ones included, and
// following every change: its rows, the deleted banner, and for a live class
// "Удалить" (by scope for a series) and "Редактировать"; the link to its
// visits. Its margins follow the width it gets.
class ClassDetailView : public Gtk::Box {
 public:
  ClassDetailView(ScreenContext context, std::string classId, ListDetailContext list);
  ~ClassDetailView() override;

  [[nodiscard]] const std::string& classId() const { return classId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  // While a live class is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] Gtk::Button* editButton() const { return edit_; }
  // "Отметить посетителей": the check-in of this class.
  [[nodiscard]] Gtk::Button* checkInButton() const { return checkIn_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

  // What "Удалить" of the dialog does.
  void deleteClass(ClassDeleteDialog& dialog, const ClassModel& model);

 private:
  void scheduleRebuild();
  void rebuild();
  void showClass(const ClassModel& model);
  void confirmDelete(const ClassModel& model);
  void showEditForm(const ClassModel& model);
  void goToVisits();

  ScreenContext context_;
  std::string classId_;
  ListDetailContext list_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  AsyncValue<std::optional<ClassModel>> value_ = AsyncValue<std::optional<ClassModel>>::loading();
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* checkIn_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  Subscription stream_;
  Lifeline life_;
};

}  // namespace klemvora
