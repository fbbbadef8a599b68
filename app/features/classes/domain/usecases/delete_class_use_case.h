#pragma once

#include <cstdint>
#include <memory>

#include "features/classes/domain/class_model.h"
#include "features/classes/domain/classes_update_type.h"
#include "platform/providers/providers.h"

namespace klemvora {

class ClassesRepository;

// Soft-deletes a class, a class with the following classes of its series, or
// its whole series.
class DeleteClassUseCase {
 public:
  explicit DeleteClassUseCase(std::shared_ptr<ClassesRepository> repository);

  // The number of classes marked deleted. A class without a series is marked
  // alone whatever the scope.
  std::int64_t call(const ClassModel& model, ClassesUpdateType scope) const;

 private:
  std::shared_ptr<ClassesRepository> repository_;
};

extern const Provider<std::shared_ptr<DeleteClassUseCase>> deleteClassUseCaseProvider;

}  // namespace klemvora
