/*
 * Feeds the paged students list from the student repository. build() stores the current repository
 * and begins with the default filter, and fetchPage() then queries that same repository.
 */
#include "features/students/presentation/controllers/students_pagination_controller.h"

#include "features/organizations/data/tenant_database_provider.h"

namespace klemvora {

StudentsState StudentsPagination::build(Ref& ref) {
  repository_ = ref.watch(studentRepositoryProvider);
  return begin(kDefaultStudentFilter);
}

Future<StudentsPagination::Page> StudentsPagination::fetchPage(const StudentFilter& filter, std::int64_t offset,
                                                               const StudentModel* after) {
  // The query runs right here, so the future is already settled. When a last row is given, the
  // offset is ignored.
  return Future<Page>::ready(after != nullptr ? repository_->getStudentsPagedAfter(filter, *after)
                                              : repository_->getStudentsPaged(filter, offset));
}

const NotifierProvider<StudentsPagination> studentsPaginationProvider{
    "studentsPaginationProvider", [] { return std::make_unique<StudentsPagination>(); }, tenantScopedOptions()};

}  // namespace klemvora
