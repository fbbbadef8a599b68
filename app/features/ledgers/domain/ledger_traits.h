#pragma once

// What tells the money ledger from the bonus ledger. Everything else of the
// ledgers feature is written once, as templates over the two tags of the
// ledger tables, and reads its names and texts here.

#include <string_view>

#include "database/app_database.h"
#include "database/ledger_tables.h"

namespace klemvora {

template <class Ledger>
struct LedgerTraits;

template <>
struct LedgerTraits<MoneyLedger> {
  // After every amount shown; bonus points go bare.
  static constexpr std::string_view kUnitSuffix = " ₽";
  // The ledger's page under "/organization/<id>/".
  static constexpr std::string_view kRoute = "student-money-transactions";
  static constexpr std::string_view kScreenTitle = "История финансов студентов";
  static constexpr bool kPickerShowsBalances = false;
  // Whether a write-off needs a student whose balance covers it.
  static constexpr bool kWriteOffWithinBalance = false;
  static constexpr std::string_view kInvalidAmountMessage = "Введите корректную сумму";
  static constexpr std::string_view kNoRepositoryMessage =
      "Репозиторий истории финансов студентов не инициализирован или организация не выбрана";
  static constexpr std::string_view kRepositoryProviderName = "studentMoneyTransactionsRepositoryProvider";
  static constexpr std::string_view kControllerProviderName = "studentMoneyTransactionsControllerProvider";
  static constexpr std::string_view kFilterProviderName = "studentMoneyTransactionsFilterProvider";
  static constexpr std::string_view kStreamProviderName = "studentMoneyTransactionStreamProvider";
  static constexpr std::string_view kSelectionProviderName = "selectedStudentMoneyTransactionProvider";
  [[nodiscard]] static const Table<LedgerTransactions<MoneyLedger>>& table(const TenantDatabase& db) {
    return db.studentMoneyTransactions();
  }
};

template <>
struct LedgerTraits<BonusLedger> {
  static constexpr std::string_view kUnitSuffix = "";
  static constexpr std::string_view kRoute = "student-bonus-transactions";
  static constexpr std::string_view kScreenTitle = "История бонусов студентов";
  static constexpr bool kPickerShowsBalances = true;
  static constexpr bool kWriteOffWithinBalance = true;
  static constexpr std::string_view kInvalidAmountMessage = "Введите корректное количество бонусов";
  static constexpr std::string_view kNoRepositoryMessage =
      "Репозиторий истории бонусов студентов не инициализирован или организация не выбрана";
  static constexpr std::string_view kRepositoryProviderName = "studentBonusTransactionsRepositoryProvider";
  static constexpr std::string_view kControllerProviderName = "studentBonusTransactionsControllerProvider";
  static constexpr std::string_view kFilterProviderName = "studentBonusTransactionsFilterProvider";
  static constexpr std::string_view kStreamProviderName = "studentBonusTransactionStreamProvider";
  static constexpr std::string_view kSelectionProviderName = "selectedStudentBonusTransactionProvider";
  [[nodiscard]] static const Table<LedgerTransactions<BonusLedger>>& table(const TenantDatabase& db) {
    return db.studentBonusTransactions();
  }
};

}  // namespace klemvora
