#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/attendance/domain/attended_class_model.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"

namespace klemvora {

class PageHeader;

inline constexpr const char* kVisitDeletedToast = "Посещение занятия удалено";
inline constexpr const char* kVisitDeleteFailedToast = "Не удалось удалить посещение занятия";

// The question before a visit is removed: the class's name, "Отмена" and
// "Удалить". A click outside leaves it open.
class DeleteVisitDialog : public FormScaffold {
 public:
  explicit DeleteVisitDialog(const Glib::ustring& className);
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& deleteButton() { return delete_; }
  void setBusy(bool busy);

 private:
  Gtk::Button& cancel_;
  ProgressButton& delete_;
};

// One visit: which student came to which class on which ticket, and when it
// was recorded, with links to the ticket and the student, and its removal
// through the visits list of `context.container` (the scope of the list on
// show).
class AttendedClassDetailView : public Gtk::Box {
 public:
  AttendedClassDetailView(ScreenContext context, std::string visitId, ListDetailContext list);
  ~AttendedClassDetailView() override;

  [[nodiscard]] const std::string& visitId() const { return visitId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  // While a live visit is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void scheduleRebuild();
  void rebuild();
  void showVisit(const AttendedClassModel& visit);
  void showDeleteDialog(const AttendedClassModel& visit);
  void deleteVisit(const AttendedClassModel& visit);
  void goTo(const std::string& location);

  ScreenContext context_;
  std::string visitId_;
  ListDetailContext list_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  AsyncValue<std::optional<AttendedClassModel>> value_ = AsyncValue<std::optional<AttendedClassModel>>::loading();
  Gtk::Button* delete_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  Subscription stream_;
  Lifeline life_;
};

}  // namespace klemvora
