#pragma once

// The data access of one ledger (money or bonus, by its tag): the filtered
// page of rows with their students, the writes of the entry form, the soft
// delete, and one row watched.
//
// Every call is synchronous on the UI thread and raises database and data
// errors to its caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/ledgers/domain/ledger_models.h"
#include "features/ledgers/domain/ledger_traits.h"
#include "platform/providers/providers.h"

namespace klemvora {

template <class Ledger>
class LedgerTransactionsRepository {
 public:
  using Model = LedgerTransactionModel<Ledger>;
  using Filter = LedgerTransactionsFilterModel<Ledger>;
  using Form = LedgerTransactionFormModel<Ledger>;
  using IdGenerator = std::function<std::string()>;
  using Clock = std::function<DateTime()>;

  static constexpr std::int64_t kPageSize = 20;

  LedgerTransactionsRepository(std::shared_ptr<TenantDatabase> db, IdGenerator newId, Clock now = currentDateTime);

  // Up to kPageSize live rows under the filter, with their students (deleted
  // students too), newest first; rows of one second by id, newest first, so
  // pages neither repeat nor skip them.
  [[nodiscard]] std::vector<Model> getPage(const Filter& filter, std::int64_t offset) const;
  // The page that follows `last` in the same order: the rows of the next
  // offset, without the database counting past the rows before again.
  [[nodiscard]] std::vector<Model> getPageAfter(const Filter& filter, const Model& last) const;

  // A row entered by hand: the form's student, amounts and description, no
  // ticket, created and updated now.
  void create(const Form& form) const;
  // The row's amounts and description; its student, ticket and creation
  // time stay. Answers the rows changed (0 for an unknown id).
  std::int64_t update(const std::string& id, const Form& form) const;
  // Marks the row deleted; it no longer counts in balances.
  void softDelete(const std::string& id) const;

  // The student's balance in this ledger as it stands now: the deposits
  // minus the write-offs of the student's live rows, 0 without any. The
  // bound of a bonus write-off.
  [[nodiscard]] BigInt balanceOf(const std::string& studentId) const;

  // The live row with its student, now and after every write to the ledger
  // or the students; none for an unknown or deleted id.
  [[nodiscard]] Stream<std::optional<Model>> watchTransactionById(const std::string& id) const;

 private:
  [[nodiscard]] std::vector<Model> queryPage(const Filter& filter, const Model* after, std::int64_t offset) const;

  std::shared_ptr<TenantDatabase> db_;
  IdGenerator newId_;
  Clock now_;
};

// The repository of the open organization's ledger; none (null) while no
// database is loaded.
template <class Ledger>
[[nodiscard]] const Provider<std::shared_ptr<LedgerTransactionsRepository<Ledger>>>& ledgerRepositoryProvider();

using StudentMoneyTransactionsRepository = LedgerTransactionsRepository<MoneyLedger>;
using StudentBonusTransactionsRepository = LedgerTransactionsRepository<BonusLedger>;

extern template class LedgerTransactionsRepository<MoneyLedger>;
extern template class LedgerTransactionsRepository<BonusLedger>;

}  // namespace klemvora
