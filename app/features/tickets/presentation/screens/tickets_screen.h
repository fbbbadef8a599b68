#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/students/domain/student_model.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"
#include "features/tickets/presentation/widgets/ticket_date_field.h"
#include "platform/lifeline.h"

namespace klemvora {

class AppMenuButton;
class AppIconButton;

// The filter card of the tickets list: the student and the days of sale,
// each change going straight to the list's filter; "Сбросить фильтры".
// It opens by itself when the filter gets a student it did not pick (a
// student's link), and shows that student's name.
class TicketsFilterForm : public Gtk::Expander {
 public:
  explicit TicketsFilterForm(ScreenContext context);
  ~TicketsFilterForm() override;

  [[nodiscard]] FormField& studentField() { return student_; }
  [[nodiscard]] AppIconButton& clearStudentButton() { return *clearStudent_; }
  [[nodiscard]] TicketDateField& fromField() { return *from_; }
  [[nodiscard]] TicketDateField& toField() { return *to_; }
  [[nodiscard]] Gtk::Button& resetButton() { return reset_; }
  [[nodiscard]] DialogHandle& picker() { return picker_; }

 private:
  void onFilter(const TicketsFilterModel& filter);
  void showStudent(const std::optional<StudentModel>& student);
  void pickStudent();
  void lookUpStudent(const std::string& studentId);
  [[nodiscard]] TicketsFilter& filter() { return context_.container.notifier(ticketsFilterProvider); }

  ScreenContext context_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  FormField student_{"Студент", std::nullopt};
  std::unique_ptr<AppIconButton> clearStudent_;
  FormField fromEntry_{"Дата продажи от", std::nullopt};
  FormField toEntry_{"Дата продажи по", std::nullopt};
  std::unique_ptr<TicketDateField> from_;
  std::unique_ptr<TicketDateField> to_;
  Gtk::Button reset_;
  std::optional<StudentModel> chosen_;
  DialogHandle picker_;
  Subscription filterSubscription_;
  Subscription lookup_;
  Lifeline life_;
};

// "Абонементы": the organization's tickets, newest sale first, with the
// filter card; the selected ticket beside the list on a wide window or on a
// page of its own; "Добавить абонемент". `studentId` (the route's) filters
// the list by that student once it is found; `ticketId` opens that ticket
// once. Either parameter leaves the location once applied.
class TicketsScreen : public Gtk::Box {
 public:
  using ListDetail = PagedListDetail<TicketsController, SelectedTicketId>;

  TicketsScreen(ScreenContext context, std::optional<std::string> studentId, std::optional<std::string> ticketId);
  ~TicketsScreen() override;

  [[nodiscard]] ListDetail& listDetail() { return listDetail_; }
  [[nodiscard]] TicketsFilterForm& filterCard() { return filter_; }
  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }
  // The route's parameters again, when the page stays for a new location of
  // its route (a link followed while the page is open).
  void applyRoute(const std::optional<std::string>& studentId, const std::optional<std::string>& ticketId);
  // Whether the page waits for the route's student.
  [[nodiscard]] bool waitingForStudent() const { return pages_.get_visible_child_name() == "waiting"; }

 private:
  void applyRouteStudent(const std::string& studentId);
  void dropRouteParameters();

  ScreenContext context_;
  Gtk::Stack pages_;
  Gtk::Spinner waiting_;
  ListDetail listDetail_;
  Gtk::Box appBar_{Gtk::ORIENTATION_HORIZONTAL, 4};
  std::unique_ptr<AppMenuButton> menuButton_;
  Gtk::Label title_;
  TicketsFilterForm filter_;
  Gtk::Button add_;
  DialogHandle dialog_;
  Subscription lookup_;
  Lifeline life_;
};

}  // namespace klemvora
