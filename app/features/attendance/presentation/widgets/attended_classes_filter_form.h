#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "core/presentation/widgets/filter_card.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"
#include "features/classes/domain/class_model.h"
#include "features/students/domain/student_model.h"
#include "features/students/presentation/widgets/filter_student_field.h"
#include "platform/lifeline.h"
#include "platform/providers/container.h"

namespace klemvora {

inline constexpr const char* kVisitsFilterFailedToast = kFilterReadFailedToast;

// The text of a chosen class in the filter: "name (HH:mm dd.MM.yyyy)".
[[nodiscard]] Glib::ustring classFilterText(const ClassModel& classModel);

// "Фильтр" of the visits list: student, class and the two class start
// dates, each a read-only field that opens its picker, with a clear button
// while it holds a value, and "Сбросить фильтры". It writes the filter of
// `container` (the visits screen's scope) and shows the names of a seeded
// student or class once read.
class AttendedClassesFilterForm : public FilterCard {
 public:
  // `pickClass` shows the class sheet and gives the class chosen there.
  using ClassPicker = std::function<void(std::optional<ClassModel> chosen, std::function<void(const ClassModel&)> done)>;

  explicit AttendedClassesFilterForm(ProviderContainer& container);
  ~AttendedClassesFilterForm() override;

  void setClassPicker(ClassPicker picker) { pickClass_ = std::move(picker); }

  [[nodiscard]] FilterStudentField& studentField() { return student_; }
  [[nodiscard]] FilterPickerField& classField() { return class_; }
  [[nodiscard]] FilterDayField& fromField() { return from_; }
  [[nodiscard]] FilterDayField& toField() { return to_; }
  [[nodiscard]] DatePicker& fromPicker() { return from_.picker(); }
  [[nodiscard]] DatePicker& toPicker() { return to_.picker(); }

  // What a tap on the student or class field does.
  void pickStudent() { student_.openPicker(); }
  void pickClassToFilter();
  void chooseStudent(const StudentModel& student);
  void chooseClass(const ClassModel& classModel);

 private:
  [[nodiscard]] AttendedClassesFilter& filter();
  void resetAll();
  void preloadClass(const std::string& classId);

  ProviderContainer& container_;
  FilterStudentField student_;
  FilterPickerField class_{"Занятие", "Выбрать занятие"};
  FilterDayField from_{"Дата начала занятия от"};
  FilterDayField to_{"Дата начала занятия по"};
  std::optional<ClassModel> chosenClass_;
  ClassPicker pickClass_;
  Lifeline life_;
};

}  // namespace klemvora
