/*
 * Builds the ticket model from its database row, formats its values for the screens and splits a
 * sale's payment into bonuses and money. The split is plain arithmetic without database access,
 * and the sale takes both its stored amounts and its ledger entries from it.
 */
#include "features/tickets/domain/ticket_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/utils/price_text.h"
#include "database/ticket_tables.h"
#include "features/students/domain/student_model.h"

namespace klemvora {

// Takes the row by value, so a caller that is done with it can move the strings through without
// copying.
TicketModel TicketModel::fromRow(Ticket row) {
  return TicketModel{.id = std::move(row.id),
                     .name = std::move(row.name),
                     .price = row.price,
                     .paidMoney = row.paidMoney,
                     .paidBonuses = row.paidBonuses,
                     .totalAmount = row.totalAmount,
                     .startDate = row.startDate,
                     .lastDate = row.lastDate,
                     .createdAt = row.createdAt,
                     .updatedAt = row.updatedAt,
                     .isDeleted = row.isDeleted};
}

// The qualifier is needed: inside the class the bare name finds this method, not the free
// function.
std::string TicketModel::priceText() const { return klemvora::priceText(price); }

std::string TicketModel::totalAmountText() const {
  return totalAmount == 0 ? "не ограничено" : std::to_string(totalAmount);
}

std::string TicketModel::startDateRu() const { return DateTimeFormatter::rusDateOnly(dates::Instant{startDate}); }

std::string TicketModel::lastDateRu() const {
  return lastDate ? DateTimeFormatter::rusDateOnly(dates::Instant{*lastDate}) : "∞";
}

std::string TicketModel::createdAtRu() const { return DateTimeFormatter::rusDateTime(dates::Instant{createdAt}); }

// Bonuses go first and money covers the rest. For a price of 1000, 300 points and a deposit of
// 900, 300 points are applied, 700 is due and 700 of the deposit is applied; the other 200 is no
// part of the split.
TicketPaymentCalculation TicketPaymentCalculation::fromForm(std::int64_t paidBonuses, std::int64_t paidMoney,
                                                            std::int64_t price) {
  TicketPaymentCalculation split;
  split.bonusesApplied = std::min(paidBonuses, price);
  // Wide arithmetic: negative offers (refused before any sale) must not
  // overflow the difference.
  const __int128 due = static_cast<__int128>(price) - split.bonusesApplied;
  // Clamped to the 64-bit range before narrowing; a negative bonus offer could push the difference
  // above INT64_MAX.
  split.moneyDue = due <= 0 ? 0 : static_cast<std::int64_t>(std::min<__int128>(due, INT64_MAX));
  split.moneyApplied = std::min(paidMoney, split.moneyDue);
  return split;
}

std::string TicketAttendedClassStudent::fullName() const { return joinStudentName(firstName, middleName, lastName); }

std::string TicketAttendedClass::classStartAtDateRu() const { return DateTimeFormatter::rusDateOnly(classStartAt); }

std::string TicketAttendedClass::classStartAtTimeRu() const {
  // "dd.MM.yyyy HH:mm": the time is what follows the date and its blank.
  return DateTimeFormatter::rusDateTime(classStartAt).substr(11);
}

}  // namespace klemvora
