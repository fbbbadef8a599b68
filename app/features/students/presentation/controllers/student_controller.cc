/*
 * Defines the providers behind the students pages: the selected id, and a stream of one student
 * per id. The stream watches the repository provider, so it is built again when the repository
 * changes.
 */
#include "features/students/presentation/controllers/student_controller.h"

#include "features/organizations/data/tenant_database_provider.h"
#include "features/students/data/student_repository.h"

namespace klemvora {

const NotifierProvider<SelectedStudentId> selectedStudentIdProvider{
    "selectedStudentIdProvider", [] { return std::make_unique<SelectedStudentId>(); }, tenantScopedOptions()};

const StreamProviderFamily<std::optional<StudentModel>, std::string> studentStreamByIdProvider{
    "studentStreamByIdProvider",
    [](Ref& ref, const std::string& studentId) -> Stream<std::optional<StudentModel>> {
      const std::shared_ptr<StudentRepository> repository = ref.watch(studentRepositoryProvider);
      // Gives one empty value, so a watcher gets an answer instead of waiting.
      if (!repository) return Stream<std::optional<StudentModel>>::single(std::nullopt);
      return repository->watchStudentById(studentId);
    },
    tenantScopedOptions()};

}  // namespace klemvora
