#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/organizations/presentation/widgets/organization_page.h"
#include "features/students/presentation/controllers/students_pagination_controller.h"

namespace klemvora {

// "Студенты": the organization's students as an endless list with a search
// and the gender and debtor filters, the selected student beside the list on
// a wide window or on a page of its own, and "Добавить студента".
class StudentsScreen : public Gtk::Box {
 public:
  using ListDetail = PagedListDetail<StudentsPagination, SelectedStudentId>;

  // Waits this long after the last key before searching.
  static constexpr int kSearchPauseMs = 300;

  // `studentId`: the route's query parameter, opened once.
  StudentsScreen(ScreenContext context, std::optional<std::string> studentId);
  ~StudentsScreen() override;

  [[nodiscard]] ListDetail& listDetail() { return listDetail_; }
  [[nodiscard]] FilterCard& filterCard() { return filter_; }
  [[nodiscard]] Gtk::Entry& searchField() { return search_; }
  [[nodiscard]] ChoiceButton& genderField() { return gender_; }
  [[nodiscard]] Gtk::Switch& debtorsSwitch() { return debtors_; }
  [[nodiscard]] Gtk::Button& resetButton() { return filter_.resetButton(); }
  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void buildFilter();
  void onSearchChanged();
  void onListState(const StudentsState& state);
  void resetFilters();
  void showStudentForm();

  ScreenContext context_;
  ListDetail listDetail_;
  OrganizationAppBar appBar_{"Студенты"};
  FilterCard filter_;
  Gtk::Entry search_;
  ChoiceButton gender_{"Пол"};
  Gtk::Switch debtors_;
  Gtk::Button add_;
  DialogHandle dialog_;
  sigc::connection searchPause_;
  // The filter's controls are being set from the state, not by the user.
  bool applying_ = false;
  Subscription state_;
};

}  // namespace klemvora
