#pragma once

// The student pickers: sheets that search the open organization's students
// by name and give back one student (SelectStudent) or several, in the order
// chosen (SelectMultipleStudents). Both search through
// studentsSearchControllerProvider, which each opening starts afresh.
//
//   SelectStudent::show(handle, container, {.selectedStudent = chosen, .showBalances = true},
//                       [this](const StudentModel& picked) { ... });
//   SelectMultipleStudents::show(handle, container, {.initialStudents = students},
//                                [this](std::vector<StudentModel> picked) { ... });
//
// A dismissed sheet ("Отмена", Escape, a click outside) calls nothing, so the
// caller keeps what it had.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/students/domain/student_model.h"
#include "features/students/presentation/controllers/students_search_controller.h"
#include "platform/providers/container.h"

namespace klemvora {

class AppExpressiveListTile;

// What the pickers share: the title, the search field, the state line and
// the rows, rebuilt from the search's state.
class StudentPickerBase : public FormScaffold {
 public:
  [[nodiscard]] Gtk::Entry& searchField() { return search_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return *cancel_; }
  // The rows shown: chosen ones first, then the results.
  [[nodiscard]] const std::vector<AppExpressiveListTile*>& rows() const { return tiles_; }
  // "Не удалось получить данные", "Студенты не найдены" or empty.
  [[nodiscard]] Glib::ustring stateText() const;
  [[nodiscard]] bool loading() const { return spinner_.get_visible(); }

 protected:
  StudentPickerBase(ProviderContainer& container, const Glib::ustring& title, bool showBalances);
  ~StudentPickerBase() override;

  // Builds the rows for `state`.
  virtual void fill(const StudentsSearchState& state) = 0;
  // Asks the search for the field's text.
  virtual void searchFor(const std::string& text) = 0;

  void clearRows();
  // A row with the student's name and, when asked, the balance lines.
  AppExpressiveListTile& addRow(const StudentModel& student, bool chosen, std::function<void()> tap,
                                Gtk::Widget* trailing = nullptr);
  void setStateText(const Glib::ustring& text, bool muted);
  void rebuild();
  [[nodiscard]] StudentsSearchController& search() { return container_.notifier(studentsSearchControllerProvider); }

  ProviderContainer& container_;
  bool showBalances_;
  Gtk::Entry search_;
  Gtk::Spinner spinner_;
  Gtk::Label stateLabel_;
  Gtk::ScrolledWindow scroller_;
  // In the scroller, top to bottom: the chosen rows, the state line (the
  // spinner or the text), the results.
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box chosenBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box resultsBox_{Gtk::ORIENTATION_VERTICAL};
  std::vector<AppExpressiveListTile*> tiles_;
  // The student of each row, in the order of tiles_.
  std::vector<std::string> tileIds_;
  Gtk::Button* cancel_ = nullptr;
  bool rebuildPending_ = false;
  Subscription state_;
  Lifeline life_;
};

class SelectStudent : public StudentPickerBase {
 public:
  struct Options {
    // Shown first, highlighted; never among the results.
    std::optional<StudentModel> selectedStudent{};
    // Never offered.
    std::vector<std::string> excludedStudentIds{};
    // The search asks for balances, and the rows show them.
    bool showBalances = false;
  };

  SelectStudent(ProviderContainer& container, Options options, std::function<void(const StudentModel&)> picked);

  static SelectStudent& show(DialogHandle& handle, ProviderContainer& container, Options options,
                             std::function<void(const StudentModel&)> picked);

 private:
  void fill(const StudentsSearchState& state) override;
  void searchFor(const std::string& text) override;

  Options options_;
  std::function<void(const StudentModel&)> picked_;
};

class SelectMultipleStudents : public StudentPickerBase {
 public:
  struct Options {
    // The students already chosen, in their order (a copy is edited).
    std::vector<StudentModel> initialStudents{};
    bool showBalances = true;
  };

  SelectMultipleStudents(ProviderContainer& container, Options options,
                         std::function<void(std::vector<StudentModel>)> done);

  static SelectMultipleStudents& show(DialogHandle& handle, ProviderContainer& container, Options options,
                                      std::function<void(std::vector<StudentModel>)> done);

  [[nodiscard]] Gtk::Button& doneButton() { return *done_; }
  [[nodiscard]] const std::vector<StudentModel>& selection() const { return selected_; }
  // Ticks or unticks a student, as a tap on its row does.
  void toggle(const StudentModel& student);

 private:
  void fill(const StudentsSearchState& state) override;
  void searchFor(const std::string& text) override;

  std::vector<StudentModel> selected_;
  // The student whose row takes the focus as the list is built again.
  std::optional<std::string> refocus_;
  std::function<void(std::vector<StudentModel>)> finished_;
  Gtk::Button* done_ = nullptr;
};

}  // namespace klemvora
