/*
 * Connects the timetable list to the repository and the day filter, and carries out creates and
 * updates for the forms. build watches both sources, so a change in either runs it again and
 * restarts the list. Creating goes through the use case and then reloads the list, while updating
 * calls the repository directly and leaves the refresh to the caller.
 */
#include "features/classes/presentation/controllers/classes_controller.h"

#include "features/classes/domain/usecases/create_recurring_classes_use_case.h"
#include "features/classes/presentation/controllers/selected_class_id.h"
#include "features/organizations/data/tenant_database_provider.h"

namespace klemvora {

ClassesFilterModel classesFilterForDay(std::chrono::year_month_day day) {
  const dates::LocalTime start{std::chrono::local_days{day}};
  return {.from = DateTimeNormalization::atStartOfDay(start), .to = DateTimeNormalization::atEndOfDay(start)};
}

std::chrono::year_month_day addDays(std::chrono::year_month_day day, int days) {
  // Counting in sys_days involves no time zone and crosses month ends: 1 March 2024 with -1 gives
  // 29 February.
  return std::chrono::year_month_day{std::chrono::sys_days{day} + std::chrono::days{days}};
}

ClassesState ClassesController::build(Ref& ref) {
  // Cleared first: a repository provider that raises leaves no repository of
  // an organization left behind.
  repository_ = nullptr;
  repository_ = ref.watch(classesRepositoryProvider);
  // repository_ must be set by now, since hasSource and fetchPage both read it.
  return begin(ref.watch(classesFilterProvider));
}

Future<ClassesController::Page> ClassesController::fetchPage(const ClassesFilterModel& filter, std::int64_t offset,
                                                             const ClassModel*) {
  // The query runs right here and its page is wrapped in a future that is already complete. Paging
  // goes by offset, so the last loaded row is ignored.
  return Future<Page>::ready(repository_->getClasses(filter, offset));
}

bool ClassesController::createClasses(const ClassFormModelCreate& form) {
  // If this throws, the reload below is skipped and the list stays as it was.
  ref().read(createRecurringClassesUseCaseProvider)->createClasses(form);
  reloadAfterWrite();
  return true;
}

std::int64_t ClassesController::updateClass(const ClassFormModelUpdate& form) {
  switch (form.updateType) {
    case ClassesUpdateType::one:
      return repository_->updateSingleClass(form);
    case ClassesUpdateType::following:
      return repository_->updateFollowingClasses(form);
    case ClassesUpdateType::all:
      return repository_->updateAllInSeries(form);
  }
  return 0;
}

const NotifierProvider<ClassesFilter> classesFilterProvider{
    "classesFilterProvider", [] { return std::make_unique<ClassesFilter>(); }, tenantScopedOptions()};

const NotifierProvider<ClassesController> classesControllerProvider{
    "classesControllerProvider", [] { return std::make_unique<ClassesController>(); }, tenantScopedOptions()};

const NotifierProvider<SelectedRecordId> selectedClassIdProvider{
    "selectedClassIdProvider", [] { return std::make_unique<SelectedRecordId>(); }, tenantScopedOptions()};

}  // namespace klemvora
