#pragma once

// A sold ticket as the screens see it, the form values of a sale and of an
// edit, the split of a sale's payment, and the classes visited on a ticket.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_extensions.h"
#include "database/values.h"

namespace klemvora {

struct Ticket;

// One `tickets` row. Amounts in whole rubles and bonus points.
struct TicketModel {
  std::string id{};
  std::string name{};
  std::int64_t price = 0;
  // The part of the deposit that went to the price, not the deposit.
  std::int64_t paidMoney = 0;
  std::int64_t paidBonuses = 0;
  // Visits allowed; 0 means no limit.
  std::int64_t totalAmount = 0;
  // The local start of the first valid day (or the moment the sale began).
  DateTime startDate{};
  // The end of the last valid local day, 23:59:59; none means no end.
  std::optional<DateTime> lastDate{};
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;

  [[nodiscard]] static TicketModel fromRow(Ticket row);

  [[nodiscard]] std::string priceText() const;        // "бесплатно" or the digits
  [[nodiscard]] std::string totalAmountText() const;  // "не ограничено" or the digits
  [[nodiscard]] std::string startDateRu() const;      // "dd.MM.yyyy", local
  [[nodiscard]] std::string lastDateRu() const;       // "∞" or "dd.MM.yyyy", local
  [[nodiscard]] std::string createdAtRu() const;      // "dd.MM.yyyy HH:mm", local

  friend bool operator==(const TicketModel&, const TicketModel&) = default;
};

// What the sale form hands to the sale.
struct TicketFormModelCreate {
  std::string name{};
  std::int64_t price = 0;
  std::int64_t totalAmount = 0;
  // The deposit: money handed over now, all of it credited to the payer.
  std::int64_t paidMoney = 0;
  // The bonus points the payer offers; at most the price is taken.
  std::int64_t paidBonuses = 0;
  dates::Instant startDate{};
  // The end of the last valid local day (atEndOfDay); none for no end.
  std::optional<dates::Instant> lastDate{};
  // In selection order; the first one pays.
  std::vector<std::string> studentIds{};
};

// What the edit form may change.
struct TicketFormModelUpdate {
  std::string id{};
  std::string name{};
  std::int64_t totalAmount = 0;
  // None clears the end.
  std::optional<dates::Instant> lastDate{};
};

// How a sale's payment splits; made only by fromForm.
struct TicketPaymentCalculation {
  // Bonus points taken off the payer's bonus account.
  std::int64_t bonusesApplied = 0;
  // The price less the bonuses applied, never below 0.
  std::int64_t moneyDue = 0;
  // The part of the deposit that covers the money due.
  std::int64_t moneyApplied = 0;

  [[nodiscard]] static TicketPaymentCalculation fromForm(std::int64_t paidBonuses, std::int64_t paidMoney,
                                                         std::int64_t price);

  friend bool operator==(const TicketPaymentCalculation&, const TicketPaymentCalculation&) = default;
};

// One visitor of a class on a ticket.
struct TicketAttendedClassStudent {
  std::string firstName{};
  std::optional<std::string> lastName{};
  std::optional<std::string> middleName{};

  // First, middle and last name as StudentModel::fullName joins them.
  [[nodiscard]] std::string fullName() const;
  friend bool operator==(const TicketAttendedClassStudent&, const TicketAttendedClassStudent&) = default;
};

// One class visited on a ticket, with every student of the ticket who came.
struct TicketAttendedClass {
  std::string className{};
  // The class's local start as copied into the visit.
  dates::LocalTime classStartAt{};
  std::vector<TicketAttendedClassStudent> students{};

  [[nodiscard]] std::string classStartAtDateRu() const;  // "dd.MM.yyyy"
  [[nodiscard]] std::string classStartAtTimeRu() const;  // "HH:mm"
  friend bool operator==(const TicketAttendedClass&, const TicketAttendedClass&) = default;
};

}  // namespace klemvora
