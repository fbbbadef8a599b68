#pragma once

// The two ledgers of a student, money and bonus points. They are twins that
// differ only in their names, so both are made from one template; the tag
// gives the names, and keeps a money row from ever comparing equal to (or
// being written as) a bonus row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "database/table.h"

namespace klemvora {

// `debit` puts an amount on the student's account, `credit` takes one off.
// Amounts are BigInt up to the write, where anything outside 64 bits is
// refused before SQL.
template <class Ledger>
struct LedgerTransactionRow {
  std::string id;
  std::string description;
  BigInt debit;
  BigInt credit;
  std::optional<std::string> studentId;
  // The ticket whose sale made the row; none for a row entered by hand.
  std::optional<std::string> ticketId;
  DateTime createdAt{};
  DateTime updatedAt{};
  bool isDeleted = false;
  friend bool operator==(const LedgerTransactionRow&, const LedgerTransactionRow&) = default;
};

template <class Ledger>
struct LedgerTransactionsCompanion {
  Value<std::string> id;
  Value<std::string> description;
  Value<BigInt> debit;
  Value<BigInt> credit;
  Value<std::optional<std::string>> studentId;
  Value<std::optional<std::string>> ticketId;
  Value<DateTime> createdAt;
  Value<DateTime> updatedAt;
  Value<bool> isDeleted;
  Value<std::int64_t> rowid;

  [[nodiscard]] static LedgerTransactionsCompanion insert(std::string id, DateTime createdAt, DateTime updatedAt,
                                                          Value<std::string> description = {},
                                                          Value<BigInt> debit = {}, Value<BigInt> credit = {},
                                                          Value<std::optional<std::string>> studentId = {},
                                                          Value<std::optional<std::string>> ticketId = {},
                                                          Value<bool> isDeleted = {}) {
    return {std::move(id),       std::move(description), debit,     credit,    std::move(studentId),
            std::move(ticketId), createdAt,              updatedAt, isDeleted, {}};
  }
  friend bool operator==(const LedgerTransactionsCompanion&, const LedgerTransactionsCompanion&) = default;
};

template <class Ledger>
struct LedgerTransactions {
  using Row = LedgerTransactionRow<Ledger>;
  using Companion = LedgerTransactionsCompanion<Ledger>;
  static constexpr std::string_view kSqlName = Ledger::kSqlName;
  static constexpr std::string_view kRowName = Ledger::kRowName;
  static constexpr std::string_view kCompanionName = Ledger::kCompanionName;

  static const auto& columns() {
    using R = Row;
    using C = Companion;
    static const auto kColumns = std::tuple{
        column("id", &R::id, &C::id),
        column("description", &R::description, &C::description).withDefault("").withLength(std::nullopt, 500),
        column("debit", &R::debit, &C::debit).withDefault(BigInt(0)),
        column("credit", &R::credit, &C::credit).withDefault(BigInt(0)),
        // No ON DELETE: a student or ticket with ledger rows cannot be removed.
        column("student_id", &R::studentId, &C::studentId).withConstraint("REFERENCES students(id) ON UPDATE CASCADE"),
        column("ticket_id", &R::ticketId, &C::ticketId).withConstraint("REFERENCES tickets(id) ON UPDATE CASCADE"),
        column("created_at", &R::createdAt, &C::createdAt),
        column("updated_at", &R::updatedAt, &C::updatedAt),
        column("is_deleted", &R::isDeleted, &C::isDeleted).withDefault(false),
    };
    return kColumns;
  }
};

struct MoneyLedger {
  static constexpr std::string_view kSqlName = "student_money_transactions";
  static constexpr std::string_view kRowName = "StudentMoneyTransaction";
  static constexpr std::string_view kCompanionName = "StudentMoneyTransactionsCompanion";
};

struct BonusLedger {
  static constexpr std::string_view kSqlName = "student_bonus_transactions";
  static constexpr std::string_view kRowName = "StudentBonusTransaction";
  static constexpr std::string_view kCompanionName = "StudentBonusTransactionsCompanion";
};

using StudentMoneyTransaction = LedgerTransactionRow<MoneyLedger>;
using StudentMoneyTransactionsCompanion = LedgerTransactionsCompanion<MoneyLedger>;
using StudentMoneyTransactions = LedgerTransactions<MoneyLedger>;
using StudentMoneyTransactionsTable = Table<StudentMoneyTransactions>;

using StudentBonusTransaction = LedgerTransactionRow<BonusLedger>;
using StudentBonusTransactionsCompanion = LedgerTransactionsCompanion<BonusLedger>;
using StudentBonusTransactions = LedgerTransactions<BonusLedger>;
using StudentBonusTransactionsTable = Table<StudentBonusTransactions>;

}  // namespace klemvora
