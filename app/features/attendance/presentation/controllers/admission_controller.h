#pragma once

// The check-in of one class: its admissible rows 50 at a time, the user's
// ticks kept apart from what is stored (at most one ticked ticket per
// student), and the saving of the ticks as the class's visits.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/utils/date_extensions.h"
#include "features/attendance/domain/attended_class_model.h"
#include "features/attendance/presentation/controllers/admissions_state.h"
#include "platform/lifeline.h"
#include "platform/providers/providers.h"

namespace klemvora {

class AdmissionController : public AsyncNotifier<AdmissionsState> {
 public:
  explicit AdmissionController(std::string classId) : classId_(std::move(classId)) {}

  // The first page, no ticks.
  Future<AdmissionsState> build(Ref& ref) override;

  // Appends the next page. Does nothing (false) without a value, while
  // loading, or at the end. A failed page is dropped without a word and the
  // next call asks for it again. Ticks made while it loads are kept; a page
  // arriving after a save began is dropped.
  Future<bool> loadNextPage();

  // The user wants `value` for the row of that student and ticket. A tick
  // unticks the student's other rows; a row set back to what is stored
  // loses its key. Ignored without a value (first page or a save running).
  void toggleSelection(const std::string& studentId, const std::string& ticketId, bool value);

  // Saves the ticked loaded rows as the class's visits, and removes the
  // visits of students the user unticked. No value while it runs; then the
  // state as it was before, or the error, which the returned future carries
  // too.
  Future<std::monostate> saveAttendance(const std::string& className, dates::LocalTime classStartAt);

  [[nodiscard]] const std::string& classId() const { return classId_; }

 protected:
  // The repository's calls; a test replaces them with ones it completes
  // itself. A page past the first is the one after the last row received.
  virtual Future<std::vector<AdmissionModel>> fetchPage(std::int64_t offset);
  virtual Future<std::monostate> save(const std::vector<AttendedClassModel>& visits,
                                      const std::vector<std::string>& unticked);

 private:
  std::string classId_;
  // The offset of the last page asked for.
  std::int64_t offset_ = 0;
  // The last row of the last page received: the next page starts after it.
  std::optional<AdmissionModel> last_;
  // Reset by a build and by a save: pages asked for before are dropped.
  Lifeline sequence_;
};

// One member per class id; closing the check-in drops it with its ticks.
extern const AsyncNotifierProviderFamily<AdmissionController, std::string> admissionControllerProvider;

}  // namespace klemvora
