#pragma once

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/choice_button.h"
#include "core/presentation/widgets/form_scaffold.h"
#include "features/students/domain/student_model.h"

namespace klemvora {

// The sheet in which a student is added or edited: names, gender, birthday,
// the referring student and any number of phones with comments. Nothing is
// written before "Сохранить" succeeds.
class StudentFormDialog : public FormScaffold {
 public:
  struct PhoneRow {
    std::unique_ptr<FormField> number;
    std::unique_ptr<FormField> comment;
    std::unique_ptr<Gtk::Box> box;
    Gtk::Button* remove = nullptr;
  };

  StudentFormDialog(ScreenContext context, std::optional<StudentModel> student, std::function<void()> close);
  ~StudentFormDialog() override;

  // Shows the form for `student` (none: a new student) through `handle`.
  static StudentFormDialog& show(DialogHandle& handle, ScreenContext context, std::optional<StudentModel> student);

  [[nodiscard]] FormField& firstName() { return firstName_; }
  [[nodiscard]] FormField& middleName() { return middleName_; }
  [[nodiscard]] FormField& lastName() { return lastName_; }
  [[nodiscard]] ChoiceButton& gender() { return gender_; }
  [[nodiscard]] Gtk::Button& birthdayButton() { return birthday_; }
  [[nodiscard]] FormField& referrer() { return referrer_; }
  [[nodiscard]] Gtk::Button& addPhoneButton() { return addPhone_; }
  [[nodiscard]] std::vector<PhoneRow>& phoneRows() { return phones_; }
  [[nodiscard]] Gtk::Button& cancelButton() { return cancel_; }
  [[nodiscard]] Gtk::Button& saveButton() { return save_; }
  // The picker of the referrer and the date picker, while shown.
  [[nodiscard]] DialogHandle& picker() { return picker_; }

  // Sets the birthday as the date picker does.
  void setBirthday(std::optional<CalendarDate> day);
  void setReferrer(std::optional<StudentModel> referrer);
  // Runs every check and shows the messages; true when all pass.
  bool validate();
  void save();

  // The range the date picker allows: 150 × 365 days before now, up to today.
  [[nodiscard]] static std::pair<CalendarDate, CalendarDate> birthdayRange();

 private:
  void addPhoneRow(const std::string& number, const std::string& comment);
  void removePhoneRow(Gtk::Box* box);
  void renumberPhones();
  void validateChanged();
  void openBirthdayPicker();
  void openReferrerPicker();

  ScreenContext context_;
  std::optional<StudentModel> student_;
  std::function<void()> close_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box fields_{Gtk::ORIENTATION_VERTICAL, 8};
  FormField firstName_{"Имя *", std::nullopt};
  FormField middleName_{"Отчество", std::nullopt};
  FormField lastName_{"Фамилия", std::nullopt};
  ChoiceButton gender_{"Пол"};
  Gtk::Button birthday_;
  Gtk::Label birthdayText_;
  FormField referrer_{"Кто пригласил", std::nullopt};
  Gtk::Box phonesBox_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Button addPhone_;
  Gtk::Button& cancel_;
  Gtk::Button& save_;
  std::vector<PhoneRow> phones_;
  std::optional<CalendarDate> birthdayValue_;
  std::optional<StudentModel> referrerValue_;
  // Fields the user has changed: checked on every change from then on.
  std::vector<FormField*> touched_;
  bool saving_ = false;
  DialogHandle picker_;
};

}  // namespace klemvora
