#pragma once

// The check-in of one class: the (student, ticket) rows loaded so far, the
// user's pending ticks, and the answers the check-in form shows for a row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "features/attendance/domain/admission_model.h"

namespace klemvora {

class AdmissionsState {
 public:
  // Row key (AdmissionModel::key) to the tick the user wants for that row;
  // only ticks that differ from what is stored.
  using Selections = std::unordered_map<std::string, bool>;

  AdmissionsState();
  AdmissionsState(std::vector<AdmissionModel> items, Selections selections, bool isLoadingMore, bool hasReachedMax);

  // The rows in the order of the check-in query.
  [[nodiscard]] const std::vector<AdmissionModel>& items() const { return rows_->items; }
  [[nodiscard]] const Selections& selections() const { return selections_; }
  // A further page is being loaded.
  [[nodiscard]] bool isLoadingMore() const { return isLoadingMore_; }
  // The last page held fewer rows than a page; there is no further page.
  [[nodiscard]] bool hasReachedMax() const { return hasReachedMax_; }

  struct Changes {
    std::optional<std::vector<AdmissionModel>> items{};
    std::optional<Selections> selections{};
    std::optional<bool> isLoadingMore{};
    std::optional<bool> hasReachedMax{};
  };
  // Unchanged rows are shared with this state, indexes and all.
  [[nodiscard]] AdmissionsState copyWith(Changes changes) const;

  // The loaded row of that student and ticket; none when not loaded.
  [[nodiscard]] const AdmissionModel* find(const std::string& studentId, const std::string& ticketId) const;
  // Positions in items() of the rows of one student, of one ticket.
  [[nodiscard]] const std::vector<std::size_t>& rowsOfStudent(const std::string& studentId) const;
  [[nodiscard]] const std::vector<std::size_t>& rowsOfTicket(const std::string& ticketId) const;

  // The pending tick of the row, else what is stored.
  [[nodiscard]] bool getEffectiveSelection(const AdmissionModel& item) const;
  // A pending tick that differs from what is stored.
  [[nodiscard]] bool isItemModified(const AdmissionModel& item) const;
  // The row is not ticked and another ticket of its student is.
  [[nodiscard]] bool isTicketDisabledForStudent(const AdmissionModel& item) const;
  // The ticket's used visits on other classes, plus this class once when any
  // loaded row of the ticket (any student's) is ticked.
  [[nodiscard]] std::int64_t getEffectiveCountVisits(const AdmissionModel& item) const;

 private:
  // Immutable once made, so states that differ only in ticks share it.
  struct Rows {
    std::vector<AdmissionModel> items;
    std::unordered_map<std::string, std::size_t> byKey;
    std::unordered_map<std::string, std::vector<std::size_t>> byStudent;
    std::unordered_map<std::string, std::vector<std::size_t>> byTicket;
    explicit Rows(std::vector<AdmissionModel> rows);
  };

  std::shared_ptr<const Rows> rows_;
  Selections selections_;
  bool isLoadingMore_ = false;
  bool hasReachedMax_ = false;
};

}  // namespace klemvora
