#pragma once

#include <gtkmm.h>

#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/record_detail_view.h"
#include "features/students/domain/student_model.h"

namespace klemvora {

class StudentPhonesSection;

// One student of the open organization: names, gender, birthday, balances,
// the referrer, when the student was added, the phones and the links to the
// student's tickets, visits and ledgers; editing and deleting.
class StudentDetailView : public RecordDetailView<StudentModel> {
 public:
  StudentDetailView(ScreenContext context, std::string studentId, ListDetailContext list);

  [[nodiscard]] const std::string& studentId() const { return recordId(); }
  [[nodiscard]] StudentPhonesSection* phones() const { return phones_; }

 private:
  void showRecord(const StudentModel& student) override;
  void recordCleared() override { phones_ = nullptr; }
  void confirmDelete(const StudentModel& student);
  void goTo(const std::string& page);

  ScreenContext context_;
  StudentPhonesSection* phones_ = nullptr;
};

}  // namespace klemvora
