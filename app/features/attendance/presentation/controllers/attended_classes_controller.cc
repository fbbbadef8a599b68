/*
 * Keeps the visits list in step with its filter and with the organization's repository. A setter
 * puts a new model into the filter notifier; the list controller watches that provider, so build()
 * runs again and begin() starts a list for the new criteria, with pages supplied by fetchPage(). A
 * removal goes to the repository first and reloads the list only if it succeeded.
 */
#include "features/attendance/presentation/controllers/attended_classes_controller.h"

#include <glib.h>

#include <exception>
#include <utility>

#include "features/organizations/data/tenant_database_provider.h"

namespace klemvora {

// The value travels inside a callable, so that an explicit nullopt, which lifts the criterion, can
// be told from a field left out of the change. The other setters work the same way.
void AttendedClassesFilter::setStudentId(std::optional<std::string> studentId) {
  setState(state().copyWith({.studentId = [&] { return studentId; }}));
}

void AttendedClassesFilter::setClassId(std::optional<std::string> classId) {
  setState(state().copyWith({.classId = [&] { return classId; }}));
}

void AttendedClassesFilter::setStartAtFrom(std::optional<dates::LocalTime> from) {
  setState(state().copyWith({.startAtFrom = [&] { return from; }}));
}

void AttendedClassesFilter::setStartAtTo(std::optional<dates::LocalTime> to) {
  setState(state().copyWith({.startAtTo = [&] { return to; }}));
}

AttendedClassesState AttendedClassesController::build(Ref& ref) {
  // Watched before the repository, so the dependency on the filter exists even when the next watch
  // throws.
  const AttendedClassesFilterModel filter = ref.watch(attendedClassesFilterProvider);
  // Cleared first: if the watch below throws, hasSource() turns false and softDelete() refuses,
  // instead of both going on with the previous organization's repository.
  repository_ = nullptr;
  try {
    repository_ = ref.watch(attendanceRepositoryProvider);
  } catch (const std::exception&) {
    // No organization's database. While it opens the list waits (it is
    // built again once the repository exists); otherwise it says so.
    AttendedClassesState state = begin(filter);
    if (ref.watch(currentTenantDatabaseProvider).isLoading()) {
      state.isLoading = true;
    } else {
      state.errorMessage = kAttendedClassesLoadErrorMessage;
    }
    return state;
  }
  return begin(filter);
}

// The query runs within this call and the Future is already complete on return. Paging goes by
// offset, so the last row is not needed. repository_ must be set.
Future<AttendedClassesController::Page> AttendedClassesController::fetchPage(
    const AttendedClassesFilterModel& filter, std::int64_t offset, const AttendedClassModel*) {
  return Future<Page>::ready(repository_->getAttendedClasses(filter, offset));
}

bool AttendedClassesController::softDelete(const AttendedClassModel& visit) {
  if (repository_ == nullptr) return false;
  try {
    repository_->softDelete(visit);
  } catch (const std::exception& error) {
    g_warning("removing a visit failed: %s", error.what());
    return false;
  }
  // Its failure shows in the list, never as a failed removal of a visit
  // that is gone.
  reloadAfterWrite();
  return true;
}

const NotifierProvider<AttendedClassesFilter> attendedClassesFilterProvider{
    "attendedClassesFilterProvider", [] { return std::make_unique<AttendedClassesFilter>(); }, tenantScopedOptions()};

const NotifierProvider<AttendedClassesController> attendedClassesControllerProvider{
    "attendedClassesControllerProvider", [] { return std::make_unique<AttendedClassesController>(); },
    tenantScopedOptions()};

const NotifierProvider<SelectedRecordId> selectedAttendedClassIdProvider{
    "selectedAttendedClassIdProvider", [] { return std::make_unique<SelectedRecordId>(); }, tenantScopedOptions()};

// The list is overridden along with the filter so that the child scope builds its own list over
// the seeded criteria. The seed is captured by value because the factory runs after this function
// has returned.
std::vector<Override> seededAttendedClassesOverrides(AttendedClassesFilterModel seed) {
  return {overrideWith(attendedClassesFilterProvider,
                       [seed] { return std::make_unique<AttendedClassesFilter>(seed); }),
          overrideWith(attendedClassesControllerProvider, [] { return std::make_unique<AttendedClassesController>(); })};
}

}  // namespace klemvora
