#pragma once

// The values of both ledgers: a row as the screens see it, the list's type
// choice and filter, and what the entry form hands to a write.

#include <functional>
#include <optional>
#include <string>

#include "core/utils/date_extensions.h"
#include "database/ledger_tables.h"
#include "database/values.h"
#include "features/students/domain/student_model.h"

namespace klemvora {

// One ledger row. Amounts are exact integers, never floating point.
template <class Ledger>
struct LedgerTransactionModel {
  std::string id{};
  // Taken off the student's account.
  BigInt credit{};
  // Put on it.
  BigInt debit{};
  std::string description{};
  // The sold ticket of a row the sale wrote; none for a row entered by hand.
  std::optional<std::string> ticketId{};
  DateTime createdAt{};
  bool isDeleted = false;
  // Bare (no phones, referrer or balances), deleted or not; none when the row
  // names no existing student.
  std::optional<StudentModel> student{};

  // "dd.MM.yyyy HH:mm" in local time.
  [[nodiscard]] std::string createdAtRu() const { return DateTimeFormatter::rusDateTime(dates::Instant{createdAt}); }

  [[nodiscard]] static LedgerTransactionModel fromRow(LedgerTransactionRow<Ledger> row,
                                                      std::optional<Student> student) {
    LedgerTransactionModel model{std::move(row.id),       row.credit,    row.debit, std::move(row.description),
                                 std::move(row.ticketId), row.createdAt, row.isDeleted, std::nullopt};
    if (student) model.student = StudentModel::fromRow(std::move(*student));
    return model;
  }
};

// Which rows a list shows: all, write-offs only (credit > 0), deposits only
// (debit > 0). A row with both sides 0 shows only under `all`.
enum class LedgerTransactionType { all, credit, debit };

// The filter of a ledger list. Its bounds are always whole local days: the
// constructor moves `from` to the first instant of its local day and `to` to
// the last, so a `from` and `to` on one date select that whole local day.
template <class Ledger>
class LedgerTransactionsFilterModel {
 public:
  explicit LedgerTransactionsFilterModel(std::optional<std::string> studentId = std::nullopt,
                                         std::optional<dates::Instant> from = std::nullopt,
                                         std::optional<dates::Instant> to = std::nullopt,
                                         LedgerTransactionType type = LedgerTransactionType::all)
      : studentId_(std::move(studentId)),
        from_(from ? std::optional(DateTimeNormalization::atStartOfDay(*from)) : std::nullopt),
        to_(to ? std::optional(DateTimeNormalization::atEndOfDay(*to)) : std::nullopt),
        type_(type) {}

  [[nodiscard]] const std::optional<std::string>& studentId() const { return studentId_; }
  [[nodiscard]] const std::optional<dates::Instant>& from() const { return from_; }
  [[nodiscard]] const std::optional<dates::Instant>& to() const { return to_; }
  [[nodiscard]] LedgerTransactionType type() const { return type_; }

  // A given function answers its field's new value, which may be none (the
  // field is cleared); a field without one keeps its value. The result is
  // normalised again.
  struct Changes {
    std::function<std::optional<std::string>()> studentId{};
    std::function<std::optional<dates::Instant>()> from{};
    std::function<std::optional<dates::Instant>()> to{};
    std::optional<LedgerTransactionType> type{};
  };
  [[nodiscard]] LedgerTransactionsFilterModel copyWith(const Changes& changes) const {
    return LedgerTransactionsFilterModel(changes.studentId ? changes.studentId() : studentId_,
                                         changes.from ? changes.from() : from_, changes.to ? changes.to() : to_,
                                         changes.type.value_or(type_));
  }

 private:
  std::optional<std::string> studentId_;
  std::optional<dates::Instant> from_;
  std::optional<dates::Instant> to_;
  LedgerTransactionType type_;
};

// What a create or an update writes: amounts 0 where a field was empty, the
// description as typed.
template <class Ledger>
struct LedgerTransactionFormModel {
  std::string studentId{};
  BigInt debit{};
  BigInt credit{};
  std::string description{};
};

using StudentMoneyTransactionModel = LedgerTransactionModel<MoneyLedger>;
using StudentBonusTransactionModel = LedgerTransactionModel<BonusLedger>;
using StudentMoneyTransactionType = LedgerTransactionType;
using StudentBonusTransactionType = LedgerTransactionType;
using StudentMoneyTransactionsFilterModel = LedgerTransactionsFilterModel<MoneyLedger>;
using StudentBonusTransactionsFilterModel = LedgerTransactionsFilterModel<BonusLedger>;
using StudentMoneyTransactionFormModel = LedgerTransactionFormModel<MoneyLedger>;
using StudentBonusTransactionFormModel = LedgerTransactionFormModel<BonusLedger>;

}  // namespace klemvora
