#include "features/attendance/presentation/controllers/admission_controller.h"

#include <exception>
#include <unordered_set>
#include <utility>

#include "features/attendance/data/attendance_repository.h"
#include "features/organizations/data/tenant_database_provider.h"
#include "platform/uuid.h"

namespace klemvora {
namespace {

constexpr std::int64_t kPageSize = AttendanceRepository::kAdmissionsPageSize;

using State = AdmissionsState;

// The rows of `page` not loaded yet (a save elsewhere may shift rows between
// pages), and false ticks for stored-attended rows of students who hold a
// pending tick on a row loaded earlier: one ticket per student across pages.
State withPage(const State& current, const std::vector<AdmissionModel>& page) {
  std::vector<AdmissionModel> items = current.items();
  State::Selections selections = current.selections();
  for (const AdmissionModel& row : page) {
    if (current.find(row.studentId, row.ticketId) != nullptr) continue;
    if (row.isAttended) {
      for (const std::size_t i : current.rowsOfStudent(row.studentId)) {
        const AdmissionModel& other = current.items()[i];
        if (other.ticketId != row.ticketId && current.getEffectiveSelection(other)) {
          selections[row.key()] = false;
          break;
        }
      }
    }
    items.push_back(row);
  }
  return current.copyWith({.items = std::move(items),
                           .selections = std::move(selections),
                           .isLoadingMore = false,
                           .hasReachedMax = static_cast<std::int64_t>(page.size()) < kPageSize});
}

}  // namespace

Future<AdmissionsState> AdmissionController::build(Ref& ref) {
  // A new repository (another organization) builds the check-in again.
  (void)ref.watch(attendanceRepositoryProvider);
  offset_ = 0;
  last_.reset();
  sequence_.reset();
  return fetchPage(0).map([this, sequence = sequence_.token()](const std::vector<AdmissionModel>& page) {
    if (sequence && !page.empty()) last_ = page.back();
    return State(page, {}, false, static_cast<std::int64_t>(page.size()) < kPageSize);
  });
}

Future<bool> AdmissionController::loadNextPage() {
  const AsyncValue<State>& current = state();
  if (current.isLoading() || !current.hasValue() || current.value().isLoadingMore() ||
      current.value().hasReachedMax()) {
    return Future<bool>::ready(false);
  }
  setState(AsyncValue<State>::data(current.value().copyWith({.isLoadingMore = true})));
  offset_ += kPageSize;
  Future<std::vector<AdmissionModel>> page;
  try {
    page = fetchPage(offset_);
  } catch (...) {
    page = Future<std::vector<AdmissionModel>>::failed(std::current_exception());
  }
  Promise<bool> done;
  page.then([this, sequence = sequence_.token(), alive = alive(), done](const Result<std::vector<AdmissionModel>>& r) {
    // A save began, the check-in was built again, or it is gone.
    if (!alive || !sequence || !state().hasValue()) return done.resolve(false);
    const State& now = state().value();
    if (!r.ok()) {
      offset_ -= kPageSize;
      setState(AsyncValue<State>::data(now.copyWith({.isLoadingMore = false})));
      return done.resolve(false);
    }
    if (!r.value().empty()) last_ = r.value().back();
    // Merged into the state as it is now, with every tick made meanwhile.
    setState(AsyncValue<State>::data(withPage(now, r.value())));
    done.resolve(true);
  });
  return done.future();
}

void AdmissionController::toggleSelection(const std::string& studentId, const std::string& ticketId, bool value) {
  if (!state().hasValue() || state().isLoading()) return;
  const State& current = state().value();
  const AdmissionModel* row = current.find(studentId, ticketId);
  if (row == nullptr) return;
  State::Selections selections = current.selections();
  if (value == row->isAttended) {
    selections.erase(row->key());
  } else {
    selections[row->key()] = value;
  }
  if (value) {
    for (const std::size_t i : current.rowsOfStudent(studentId)) {
      const AdmissionModel& other = current.items()[i];
      if (other.ticketId == ticketId) continue;
      if (other.isAttended) {
        selections[other.key()] = false;
      } else {
        selections.erase(other.key());
      }
    }
  }
  setState(AsyncValue<State>::data(current.copyWith({.selections = std::move(selections)})));
}

Future<std::monostate> AdmissionController::saveAttendance(const std::string& className,
                                                           dates::LocalTime classStartAt) {
  if (!state().hasValue() || state().isLoading()) return Future<std::monostate>::ready({});
  State kept = state().value();
  // A page still loading would land on the saved state: it is dropped, and
  // asked for again by the next scroll.
  sequence_.reset();
  if (kept.isLoadingMore()) {
    offset_ -= kPageSize;
    kept = kept.copyWith({.isLoadingMore = false});
  }
  setState(AsyncValue<State>::loading());

  const DateTime now = currentDateTime();
  std::vector<AttendedClassModel> visits;
  std::unordered_set<std::string> ticked;
  for (const AdmissionModel& row : kept.items()) {
    if (!kept.getEffectiveSelection(row)) continue;
    ticked.insert(row.studentId);
    visits.push_back(AttendedClassModel{generateUuidV7(), classStartAt, className, row.ticketName, classId_,
                                        row.ticketId, row.studentId, now, false, std::nullopt});
  }
  // Only students whose stored visit the user took back, and who have no
  // other ticked row, lose their visit; nobody the check-in did not show.
  std::vector<std::string> unticked;
  for (const AdmissionModel& row : kept.items()) {
    if (row.isAttended && !kept.getEffectiveSelection(row) && !ticked.contains(row.studentId)) {
      unticked.push_back(row.studentId);
    }
  }

  Future<std::monostate> saved;
  try {
    saved = save(visits, unticked);
  } catch (...) {
    saved = Future<std::monostate>::failed(std::current_exception());
  }
  Promise<std::monostate> done;
  saved.then([this, alive = alive(), kept = std::move(kept), done](const Result<std::monostate>& r) {
    if (alive) {
      setState(r.ok() ? AsyncValue<State>::data(kept) : AsyncValue<State>::error(r.error()));
    }
    if (r.ok()) {
      done.resolve({});
    } else {
      done.reject(r.error());
    }
  });
  return done.future();
}

Future<std::vector<AdmissionModel>> AdmissionController::fetchPage(std::int64_t offset) {
  try {
    const std::shared_ptr<AttendanceRepository> repository = ref().read(attendanceRepositoryProvider);
    // A further page goes on from the last row received, which is where the
    // offset points, without the database walking the rows before again.
    if (offset > 0 && last_) {
      return Future<std::vector<AdmissionModel>>::ready(repository->getAllowedForAttendAfter(classId_, *last_));
    }
    return Future<std::vector<AdmissionModel>>::ready(repository->getAllowedForAttend(classId_, offset));
  } catch (...) {
    return Future<std::vector<AdmissionModel>>::failed(std::current_exception());
  }
}

Future<std::monostate> AdmissionController::save(const std::vector<AttendedClassModel>& visits,
                                                 const std::vector<std::string>& unticked) {
  try {
    ref().read(attendanceRepositoryProvider)->saveClassAttendances(classId_, visits, unticked);
    return Future<std::monostate>::ready({});
  } catch (...) {
    return Future<std::monostate>::failed(std::current_exception());
  }
}

const AsyncNotifierProviderFamily<AdmissionController, std::string> admissionControllerProvider{
    "admissionControllerProvider",
    [](const std::string& classId) { return std::make_unique<AdmissionController>(classId); },
    tenantScopedOptions()};

}  // namespace klemvora
