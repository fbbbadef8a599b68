#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/record_detail_view.h"
#include "features/students/domain/student_model.h"
#include "features/tickets/domain/ticket_model.h"

namespace klemvora {

inline constexpr const char* kTicketDeletedToast = "Абонемент удален";
inline constexpr const char* kTicketDeleteFailedToast = "Не удалось удалить абонемент";

// Its == compares every field the page shows.
template <>
inline constexpr bool kRecordEqualityIsFieldwise<TicketModel> = true;

// One ticket with its figures, students and visited classes, each part from
// its own live query, so edits, deletions and new visits show at once; its
// editing and deletion. A deleted ticket stays viewable, under a banner.
class TicketDetailView : public RecordDetailView<TicketModel> {
 public:
  TicketDetailView(ScreenContext context, std::string ticketId, ListDetailContext list);
  ~TicketDetailView() override;

  [[nodiscard]] Gtk::Button* studentsToggle() const { return studentsToggle_; }
  [[nodiscard]] Gtk::Button* visitsToggle() const { return visitsToggle_; }
  [[nodiscard]] Gtk::Box& visitsPart() { return visitsPart_; }

 private:
  void showRecord(const TicketModel& ticket) override;
  void rebuildParts() override;
  void rebuildStudents();
  void rebuildVisits();
  void openStudent(const std::string& studentId);

  ScreenContext context_;
  Gtk::Box studentsPart_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box visitsPart_{Gtk::ORIENTATION_VERTICAL, 8};
  AsyncValue<std::vector<StudentModel>> students_ = AsyncValue<std::vector<StudentModel>>::loading();
  AsyncValue<std::vector<TicketAttendedClass>> visits_ = AsyncValue<std::vector<TicketAttendedClass>>::loading();
  bool studentsExpanded_ = false;
  bool visitsExpanded_ = false;
  Gtk::Button* studentsToggle_ = nullptr;
  Gtk::Button* visitsToggle_ = nullptr;
  Subscription studentsStream_;
  Subscription visitsStream_;
};

}  // namespace klemvora
