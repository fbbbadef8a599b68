#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/students/presentation/widgets/filter_student_field.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"
#include "platform/lifeline.h"

namespace klemvora {

class AppMenuButton;

// The filter card of the tickets list: the student and the days of sale,
// each change going straight to the list's filter; "Сбросить фильтры".
// It opens by itself when the filter gets a student it did not pick (a
// student's link), and shows that student's name.
class TicketsFilterForm : public FilterCard {
 public:
  explicit TicketsFilterForm(ScreenContext context);
  ~TicketsFilterForm() override;

  [[nodiscard]] FilterStudentField& studentField() { return student_; }
  [[nodiscard]] AppIconButton& clearStudentButton() { return student_.clearButton(); }
  [[nodiscard]] FilterDayField& fromField() { return from_; }
  [[nodiscard]] FilterDayField& toField() { return to_; }
  [[nodiscard]] DialogHandle& picker() { return student_.picker(); }

 private:
  void onFilter(const TicketsFilterModel& filter);
  [[nodiscard]] TicketsFilter& filter() { return context_.container.notifier(ticketsFilterProvider); }

  ScreenContext context_;
  FilterStudentField student_;
  FilterDayField from_{"Дата продажи от"};
  FilterDayField to_{"Дата продажи по"};
  Subscription filterSubscription_;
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
