#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "features/students/domain/student_model.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"

namespace klemvora {

class PageHeader;
class StudentPhonesSection;

// One student of the open organization: names, gender, birthday, balances,
// the referrer, when the student was added, the phones and the links to the
// student's tickets, visits and ledgers; editing and deleting.
class StudentDetailView : public Gtk::Box {
 public:
  StudentDetailView(ScreenContext context, std::string studentId, ListDetailContext list);
  ~StudentDetailView() override;

  [[nodiscard]] const std::string& studentId() const { return studentId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  // While a live student is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] Gtk::Button* editButton() const { return edit_; }
  [[nodiscard]] StudentPhonesSection* phones() const { return phones_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void scheduleRebuild();
  void rebuild();
  void showStudent(const StudentModel& student);
  void confirmDelete(const StudentModel& student);
  void deleteStudent(const StudentModel& student);
  void showEditForm(const StudentModel& student);
  void goTo(const std::string& page);

  ScreenContext context_;
  std::string studentId_;
  ListDetailContext list_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  AsyncValue<std::optional<StudentModel>> value_ = AsyncValue<std::optional<StudentModel>>::loading();
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  StudentPhonesSection* phones_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  Subscription stream_;
  Lifeline life_;
};

}  // namespace klemvora
