#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/presentation/dialog_layer.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"
#include "features/classes/domain/class_model.h"
#include "features/students/domain/student_model.h"
#include "platform/lifeline.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kVisitsFilterFailedToast = "Не удалось отфильтровать данные";

// The text of a chosen class in the filter: "name (HH:mm dd.MM.yyyy)".
[[nodiscard]] Glib::ustring classFilterText(const ClassModel& classModel);

// "Фильтр" of the visits list: student, class and the two class start
// dates, each a read-only field that opens its picker, with a clear button
// while it holds a value, and "Сбросить фильтры". It writes the filter of
// `container` (the visits screen's scope) and shows the names of a seeded
// student or class once read.
class AttendedClassesFilterForm : public Gtk::Expander {
 public:
  // A field of the card: its entry and the button that clears it.
  struct Field {
    Gtk::Entry entry;
    Gtk::Button clear;
    // The icon shown while the field is empty (a picker's field's own), and its name.
    const char* icon = nullptr;
    Glib::ustring iconName{};
  };

  // `pickClass` shows the class sheet and gives the class chosen there.
  using ClassPicker = std::function<void(std::optional<ClassModel> chosen, std::function<void(const ClassModel&)> done)>;

  AttendedClassesFilterForm(ProviderContainer& container, DialogHandle& dialog);
  ~AttendedClassesFilterForm() override;

  void setClassPicker(ClassPicker picker) { pickClass_ = std::move(picker); }

  [[nodiscard]] Field& studentField() { return student_; }
  [[nodiscard]] Field& classField() { return class_; }
  [[nodiscard]] Field& fromField() { return from_; }
  [[nodiscard]] Field& toField() { return to_; }
  [[nodiscard]] DatePicker& fromPicker() { return *fromPicker_; }
  [[nodiscard]] DatePicker& toPicker() { return *toPicker_; }
  [[nodiscard]] Gtk::Button& resetButton() { return reset_; }

  // What a tap on the student or class field does.
  void pickStudent();
  void pickClassToFilter();
  void chooseStudent(const StudentModel& student);
  void chooseClass(const ClassModel& classModel);

 private:
  [[nodiscard]] AttendedClassesFilter& filter();
  void buildField(Field& field, const Glib::ustring& label, const char* icon, std::function<void()> open,
                  std::function<void()> clear);
  void setText(Field& field, const Glib::ustring& text);
  void resetAll();
  void preload(const AttendedClassesFilterModel& filter);
  void showFilterError();

  ProviderContainer& container_;
  DialogHandle& dialog_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 16};
  Field student_;
  Field class_;
  Field from_;
  Field to_;
  std::unique_ptr<DatePicker> fromPicker_;
  std::unique_ptr<DatePicker> toPicker_;
  Gtk::Button reset_;
  std::optional<StudentModel> chosenStudent_;
  std::optional<ClassModel> chosenClass_;
  ClassPicker pickClass_;
  Lifeline life_;
};

}  // namespace klemvora
