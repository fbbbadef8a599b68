#pragma once

// One row of a class's check-in: one ticket of one student that may pay for
// the class.

#include <cstdint>
#include <optional>
#include <string>

#include "database/values.h"

namespace klemvora {

struct AdmissionModel {
  // Other classes the ticket has been used on (this class never counts).
  std::int64_t countVisits = 0;
  std::string firstName{};
  // "" when the student has none.
  std::string lastName{};
  std::string middleName{};
  // A live visit of this student on this ticket to this class is stored.
  bool isAttended = false;
  std::string studentId{};
  std::string ticketName{};
  // The instant the ticket's first local day begins.
  DateTime ticketStartDate{};
  // The instant its last local day ends; none for an open-ended ticket.
  std::optional<DateTime> ticketLastDate{};
  std::string ticketId{};
  // Classes the ticket covers; 0 is unlimited.
  std::int64_t totalAmount = 0;

  // First, middle and last name joined by single spaces; empty parts left out.
  [[nodiscard]] std::string fullName() const;
  [[nodiscard]] std::string ticketStartDateRu() const;  // "dd.MM.yyyy", local
  [[nodiscard]] std::string ticketLastDateRu() const;   // "∞" when open-ended
  [[nodiscard]] std::string totalAmountText() const;    // "∞" when unlimited

  // The key of the row among the check-in's ticks: student id "_" ticket id.
  [[nodiscard]] std::string key() const { return selectionKey(studentId, ticketId); }
  [[nodiscard]] static std::string selectionKey(const std::string& studentId, const std::string& ticketId) {
    return studentId + "_" + ticketId;
  }

  friend bool operator==(const AdmissionModel&, const AdmissionModel&) = default;
};

}  // namespace klemvora
