#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "database/values.h"
#include "features/classes/domain/class_form_model_create.h"
#include "features/classes/domain/class_model.h"
#include "platform/providers/providers.h"

namespace klemvora {

class ClassesRepository;
class UuidV7Generator;

// Turns the create form's result into one class or a series and stores it.
class CreateRecurringClassesUseCase {
 public:
  // The instant written to `created_at` and `updated_at`, read once per series.
  using Clock = std::function<DateTime()>;

  // The most classes one series may hold.
  static constexpr std::int64_t kMaxRepeatCount = 500;

  CreateRecurringClassesUseCase(std::shared_ptr<ClassesRepository> repository,
                                std::shared_ptr<UuidV7Generator> ids, Clock now = currentDateTime);

  // Generates the classes and stores all of them or none.
  void createClasses(const ClassFormModelCreate& form) const;

  // The classes of the form, in start order, the entered class first. Kind
  // `none` gives that class alone, whatever the count. Daily and weekly
  // repeats fall on the following days or weeks at the same wall-clock time;
  // monthly ones on the first class's day of each month, or the month's last
  // day where it is shorter. Every class lasts as long as the entered one, by
  // the wall clock. Two or more share one new series id.
  //
  // Throws InvalidDataError for a repeating kind whose count is below 1 or
  // above kMaxRepeatCount, before anything is generated.
  [[nodiscard]] std::vector<ClassModel> generateClassesRepeats(const ClassFormModelCreate& form) const;

 private:
  std::shared_ptr<ClassesRepository> repository_;
  std::shared_ptr<UuidV7Generator> ids_;
  Clock now_;
};

extern const Provider<std::shared_ptr<CreateRecurringClassesUseCase>> createRecurringClassesUseCaseProvider;

}  // namespace klemvora
