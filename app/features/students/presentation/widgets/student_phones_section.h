#pragma once

#include <gtkmm.h>

#include <optional>
#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "features/students/domain/student_model.h"
#include "platform/lifeline.h"

namespace klemvora {

class ActionMenu;
class FormScaffold;

// The phones of a student's page: each number with its comment and a menu
// (copy, call where the desktop can, edit, delete), and "Добавить номер
// телефона".
class StudentPhonesSection : public Gtk::Box {
 public:
  StudentPhonesSection(ScreenContext context, const StudentModel& student, DialogHandle& dialog);
  ~StudentPhonesSection() override;

  [[nodiscard]] Gtk::Button& addButton() { return add_; }
  // One menu per phone, in the student's order.
  [[nodiscard]] const std::vector<ActionMenu*>& menus() const { return menus_; }

  // The add or edit dialog; edit when `phone` is given.
  void showPhoneForm(const std::optional<StudentPhoneModel>& phone);

 private:
  void confirmDeletePhone(const StudentPhoneModel& phone);
  void copyToClipboard(const std::string& number);
  void makeCall(const std::string& number);

  ScreenContext context_;
  StudentModel student_;
  DialogHandle& dialog_;
  Gtk::Button add_;
  std::vector<ActionMenu*> menus_;
  Lifeline life_;
};

}  // namespace klemvora
