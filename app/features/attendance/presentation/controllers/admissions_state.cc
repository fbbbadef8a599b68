/*
 * Answers questions about check-in rows by laying pending ticks over the stored attendance. The
 * rows and three indexes over them are built together in one shared block, and lookups go through
 * an index to positions in the row list. The per-student and per-ticket answers both go through
 * getEffectiveSelection(), so they count pending ticks as well as stored ones. A change makes a
 * new state and leaves the old one as it was.
 */
#include "features/attendance/presentation/controllers/admissions_state.h"

#include <utility>

namespace klemvora {
namespace {

// Lets a lookup that finds nothing still return a reference, since the static vector outlives the
// call.
const std::vector<std::size_t>& none() {
  static const std::vector<std::size_t> empty;
  return empty;
}

}  // namespace

// The maps hold positions, so they are right only while items keeps its order and size. If two
// rows share a key, emplace keeps the first for find(), while byStudent and byTicket list both.
AdmissionsState::Rows::Rows(std::vector<AdmissionModel> rows) : items(std::move(rows)) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    byKey.emplace(items[i].key(), i);
    byStudent[items[i].studentId].push_back(i);
    byTicket[items[i].ticketId].push_back(i);
  }
}

AdmissionsState::AdmissionsState() : rows_(std::make_shared<const Rows>(std::vector<AdmissionModel>{})) {}

AdmissionsState::AdmissionsState(std::vector<AdmissionModel> items, Selections selections, bool isLoadingMore,
                                 bool hasReachedMax)
    : rows_(std::make_shared<const Rows>(std::move(items))),
      selections_(std::move(selections)),
      isLoadingMore_(isLoadingMore),
      hasReachedMax_(hasReachedMax) {}

AdmissionsState AdmissionsState::copyWith(Changes changes) const {
  AdmissionsState next = *this;
  // Only new rows cost a rebuild of the indexes. An empty vector counts as a change and clears the
  // rows, unlike an unset optional.
  if (changes.items) next.rows_ = std::make_shared<const Rows>(std::move(*changes.items));
  if (changes.selections) next.selections_ = std::move(*changes.selections);
  if (changes.isLoadingMore) next.isLoadingMore_ = *changes.isLoadingMore;
  if (changes.hasReachedMax) next.hasReachedMax_ = *changes.hasReachedMax;
  return next;
}

// The pointer reaches into the shared rows, so it is good only while some state still holds them.
const AdmissionModel* AdmissionsState::find(const std::string& studentId, const std::string& ticketId) const {
  const auto found = rows_->byKey.find(AdmissionModel::selectionKey(studentId, ticketId));
  return found == rows_->byKey.end() ? nullptr : &rows_->items[found->second];
}

const std::vector<std::size_t>& AdmissionsState::rowsOfStudent(const std::string& studentId) const {
  const auto found = rows_->byStudent.find(studentId);
  return found == rows_->byStudent.end() ? none() : found->second;
}

const std::vector<std::size_t>& AdmissionsState::rowsOfTicket(const std::string& ticketId) const {
  const auto found = rows_->byTicket.find(ticketId);
  return found == rows_->byTicket.end() ? none() : found->second;
}

bool AdmissionsState::getEffectiveSelection(const AdmissionModel& item) const {
  if (selections_.empty()) return item.isAttended;
  const auto found = selections_.find(item.key());
  return found == selections_.end() ? item.isAttended : found->second;
}

bool AdmissionsState::isItemModified(const AdmissionModel& item) const {
  const auto found = selections_.find(item.key());
  return found != selections_.end() && found->second != item.isAttended;
}

// A ticked row is never disabled, so it can be unticked again. With tickets A and B of one
// student, a tick on A disables the unticked row of B.
bool AdmissionsState::isTicketDisabledForStudent(const AdmissionModel& item) const {
  if (getEffectiveSelection(item)) return false;
  for (const std::size_t i : rowsOfStudent(item.studentId)) {
    const AdmissionModel& other = rows_->items[i];
    if (other.ticketId != item.ticketId && getEffectiveSelection(other)) return true;
  }
  return false;
}

// Returning at the first ticked row adds one visit at most: with countVisits 4 and two students
// ticked on the ticket, the answer is 5, not 6.
std::int64_t AdmissionsState::getEffectiveCountVisits(const AdmissionModel& item) const {
  for (const std::size_t i : rowsOfTicket(item.ticketId)) {
    if (getEffectiveSelection(rows_->items[i])) return item.countVisits + 1;
  }
  return item.countVisits;
}

}  // namespace klemvora
