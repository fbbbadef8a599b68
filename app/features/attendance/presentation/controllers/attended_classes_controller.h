#pragma once

// The visits list of the open organization, 20 at a time with the latest
// class first, and its filter by student, class and class start.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/presentation/controllers/paged_list.h"
#include "core/presentation/controllers/selected_record_id.h"
#include "features/attendance/data/attendance_repository.h"
#include "features/attendance/domain/attended_classes_filter_model.h"

namespace klemvora {

// The message of a failed first page, and of a list without an organization.
inline constexpr const char* kAttendedClassesLoadErrorMessage = "Ошибка базы данных";

using AttendedClassesState = PagedListState<AttendedClassModel, AttendedClassesFilterModel>;

// The criteria of the visits list. Each setter replaces one criterion and
// keeps the others; none clears it.
class AttendedClassesFilter : public Notifier<AttendedClassesFilterModel> {
 public:
  explicit AttendedClassesFilter(std::optional<AttendedClassesFilterModel> seed = std::nullopt)
      : seed_(std::move(seed)) {}

  AttendedClassesFilterModel build(Ref&) override { return seed_.value_or(AttendedClassesFilterModel{}); }

  void setStudentId(std::optional<std::string> studentId);
  void setClassId(std::optional<std::string> classId);
  void setStartAtFrom(std::optional<dates::LocalTime> from);
  void setStartAtTo(std::optional<dates::LocalTime> to);
  // No criteria at all (not the seed).
  void reset() { setState({}); }

 private:
  std::optional<AttendedClassesFilterModel> seed_;
};

// Watches the repository and the filter: another organization or a new
// filter starts the list again from its first page, and a page asked for
// before is dropped when it arrives. A refresh keeps the rows on show until
// its first page replaces them; a failed further page is silent and asked for
// again by the next scroll near the end.
class AttendedClassesController : public PagedListNotifier<AttendedClassModel, AttendedClassesFilterModel> {
 public:
  AttendedClassesController()
      : PagedListNotifier(AttendanceRepository::kVisitsPageSize, kAttendedClassesLoadErrorMessage,
                          {.refreshKeepsRows = true, .silentFurtherPageFailure = true}) {}

  AttendedClassesState build(Ref& ref) override;

  // Marks the visit removed; true once that is committed. The list then
  // loads again without being waited for, so a reload that fails shows in
  // the list and never reports a removed visit as kept. False, with nothing
  // changed, when the removal fails.
  bool softDelete(const AttendedClassModel& visit);

 protected:
  [[nodiscard]] bool hasSource() const override { return repository_ != nullptr; }
  Future<Page> fetchPage(const AttendedClassesFilterModel& filter, std::int64_t offset,
                         const AttendedClassModel* after) override;

 private:
  std::shared_ptr<AttendanceRepository> repository_;
};

// Both within the organization's scope and dropped when nothing watches them.
extern const NotifierProvider<AttendedClassesFilter> attendedClassesFilterProvider;
extern const NotifierProvider<AttendedClassesController> attendedClassesControllerProvider;

// The visit whose detail shows beside the list; dropped with the visits pages.
extern const NotifierProvider<SelectedRecordId> selectedAttendedClassIdProvider;

// A filter seeded with `seed` and a fresh list over it, for a child scope
// that lives as long as the screen that made it.
[[nodiscard]] std::vector<Override> seededAttendedClassesOverrides(AttendedClassesFilterModel seed);

}  // namespace klemvora
