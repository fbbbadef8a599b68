#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/students/domain/student_model.h"
#include "features/tickets/domain/ticket_model.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"

namespace klemvora {

class PageHeader;

inline constexpr const char* kTicketDeletedToast = "Абонемент удален";
inline constexpr const char* kTicketDeleteFailedToast = "Не удалось удалить абонемент";

// "Удалить абонемент?": its warning, "Отмена" and "Удалить", which shows a
// spinner while the deletion runs; both are disabled then.
class TicketDeleteDialog : public FormScaffold {
 public:
  TicketDeleteDialog();
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] ProgressButton& deleteButton() { return delete_; }
  void setDeleting(bool deleting);
  [[nodiscard]] bool deleting() const { return deleting_; }

 private:
  Gtk::Button& cancel_;
  ProgressButton& delete_;
  bool deleting_ = false;
};

// One ticket with its figures, students and visited classes, each part from
// its own live query, so edits, deletions and new visits show at once; its
// editing and deletion. A deleted ticket stays viewable, under a banner.
class TicketDetailView : public Gtk::Box {
 public:
  TicketDetailView(ScreenContext context, std::string ticketId, ListDetailContext list);
  ~TicketDetailView() override;

  [[nodiscard]] const std::string& ticketId() const { return ticketId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  // While a ticket is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] Gtk::Button* editButton() const { return edit_; }
  [[nodiscard]] Gtk::Button* studentsToggle() const { return studentsToggle_; }
  [[nodiscard]] Gtk::Button* visitsToggle() const { return visitsToggle_; }
  // The texts of the ticket's figure rows, as "label: value".
  [[nodiscard]] std::vector<std::string> figureTexts() const;
  [[nodiscard]] Gtk::Box& ticketPart() { return ticketPart_; }
  [[nodiscard]] Gtk::Box& studentsPart() { return studentsPart_; }
  [[nodiscard]] Gtk::Box& visitsPart() { return visitsPart_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }

 private:
  void scheduleRebuild();
  void rebuild();
  void rebuildTicket();
  void rebuildStudents();
  void rebuildVisits();
  void confirmDelete(const TicketModel& ticket);
  void deleteTicket(const std::string& id);
  void openStudent(const std::string& studentId);

  ScreenContext context_;
  std::string ticketId_;
  ListDetailContext list_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box ticketPart_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box studentsPart_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box visitsPart_{Gtk::ORIENTATION_VERTICAL, 8};
  AsyncValue<std::optional<TicketModel>> ticket_ = AsyncValue<std::optional<TicketModel>>::loading();
  AsyncValue<std::vector<StudentModel>> students_ = AsyncValue<std::vector<StudentModel>>::loading();
  AsyncValue<std::vector<TicketAttendedClass>> visits_ = AsyncValue<std::vector<TicketAttendedClass>>::loading();
  std::vector<std::pair<std::string, std::string>> figures_;
  bool studentsExpanded_ = false;
  bool visitsExpanded_ = false;
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  Gtk::Button* studentsToggle_ = nullptr;
  Gtk::Button* visitsToggle_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  Subscription ticketStream_;
  Subscription studentsStream_;
  Subscription visitsStream_;
  Lifeline life_;
};

}  // namespace klemvora
