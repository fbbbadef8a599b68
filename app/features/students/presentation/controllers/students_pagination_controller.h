#pragma once

// The paged students list with its filter, for the students pages.

#include <memory>

#include "features/students/data/student_repository.h"
#include "features/students/presentation/controllers/students_state.h"

namespace klemvora {

// The message of a failed page.
inline constexpr const char* kStudentsLoadErrorMessage = "Не удалось загрузить данные. Попробуйте еще раз.";

// Watches the student repository: another organization, or its database
// becoming ready, starts the list again with the default filter. Without a
// repository nothing loads.
class StudentsPagination : public PagedListNotifier<StudentModel, StudentFilter> {
 public:
  StudentsPagination() : PagedListNotifier(StudentRepository::kPageSize, kStudentsLoadErrorMessage) {}

  StudentsState build(Ref& ref) override;

 protected:
  [[nodiscard]] bool hasSource() const override { return repository_ != nullptr; }
  // Continues after the last row loaded: the same rows as the next offset,
  // without the database counting past the earlier pages again.
  Future<Page> fetchPage(const StudentFilter& filter, std::int64_t offset, const StudentModel* after) override;

 private:
  std::shared_ptr<StudentRepository> repository_;
};

// Leaving the students pages drops the list, its filter and its position.
extern const NotifierProvider<StudentsPagination> studentsPaginationProvider;

}  // namespace klemvora
