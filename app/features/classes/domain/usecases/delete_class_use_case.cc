/*
 * Chooses the repository's soft delete that matches the scope and returns the count it reports.
 * The test for a missing series comes first, because both later branches dereference seriesId.
 */
#include "features/classes/domain/usecases/delete_class_use_case.h"

#include <utility>

#include "features/classes/data/classes_repository.h"
#include "features/organizations/data/tenant_database_provider.h"

namespace klemvora {

DeleteClassUseCase::DeleteClassUseCase(std::shared_ptr<ClassesRepository> repository)
    : repository_(std::move(repository)) {}

std::int64_t DeleteClassUseCase::call(const ClassModel& model, ClassesUpdateType scope) const {
  if (!model.seriesId || scope == ClassesUpdateType::one) return repository_->softDeleteById(model.id);
  // The cut-off is the start held by the passed model; it is not read again here, so the caller's
  // copy decides where "following" begins.
  if (scope == ClassesUpdateType::following) return repository_->softDeleteFollowing(*model.seriesId, model.startAt);
  return repository_->softDeleteAllInSeries(*model.seriesId);
}

const Provider<std::shared_ptr<DeleteClassUseCase>> deleteClassUseCaseProvider{
    "deleteClassUseCaseProvider",
    [](Ref& ref) { return std::make_shared<DeleteClassUseCase>(ref.watch(classesRepositoryProvider)); },
    tenantScopedOptions()};

}  // namespace klemvora
