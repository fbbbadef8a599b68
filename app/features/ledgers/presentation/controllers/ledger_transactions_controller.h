#pragma once

// The list of one ledger with its filter, its writes, and the stream of one
// row, each written once for both ledgers.

#include <memory>
#include <optional>
#include <string>

#include "core/presentation/controllers/paged_list.h"
#include "core/presentation/controllers/selected_record_id.h"
#include "features/ledgers/data/ledger_transactions_repository.h"

namespace klemvora {

// The message a failed page shows in the list.
inline constexpr const char* kLedgerLoadErrorMessage = "Ошибка базы данных";

template <class Ledger>
using LedgerTransactionsState = PagedListState<LedgerTransactionModel<Ledger>, LedgerTransactionsFilterModel<Ledger>>;

// The list's filter. Its value is replaced whole; every replacement, even by
// equal values, starts the list again.
template <class Ledger>
class LedgerTransactionsFilter : public Notifier<LedgerTransactionsFilterModel<Ledger>> {
 public:
  LedgerTransactionsFilterModel<Ledger> build(Ref&) override { return LedgerTransactionsFilterModel<Ledger>(); }
  void set(LedgerTransactionsFilterModel<Ledger> filter) { this->setState(std::move(filter)); }
};

// The rows of a ledger under the filter provider's filter, page by page.
// Without a repository (no organization) it stays empty and loads nothing.
template <class Ledger>
class LedgerTransactionsController
    : public PagedListNotifier<LedgerTransactionModel<Ledger>, LedgerTransactionsFilterModel<Ledger>> {
  using Base = PagedListNotifier<LedgerTransactionModel<Ledger>, LedgerTransactionsFilterModel<Ledger>>;

 public:
  using Model = LedgerTransactionModel<Ledger>;
  using Filter = LedgerTransactionsFilterModel<Ledger>;
  using Form = LedgerTransactionFormModel<Ledger>;
  using State = LedgerTransactionsState<Ledger>;

  // A refresh passes a failed first page on to its caller as well as
  // showing it in the list; without a repository it fails with
  // StateError(kNoRepositoryMessage).
  LedgerTransactionsController()
      : Base(LedgerTransactionsRepository<Ledger>::kPageSize, kLedgerLoadErrorMessage,
             {.refreshFailsToCaller = true, .noSourceMessage = std::string(LedgerTraits<Ledger>::kNoRepositoryMessage)}) {}

  State build(Ref& ref) override;

  // Each answers true once the row is written, whatever the reload that
  // follows does (its failure shows in the list): a committed write is never
  // reported as failed, so the user is not invited to enter it twice. False
  // when nothing was written.
  bool create(const Form& form);
  bool update(const Form& form, const std::string& id);
  bool remove(const std::string& id);

  // The student's balance in this ledger read now; none without a
  // repository or when the read fails, which a bonus write-off check takes
  // as nothing available.
  [[nodiscard]] std::optional<BigInt> studentBalance(const std::string& studentId) const;

 protected:
  [[nodiscard]] bool hasSource() const override { return repository_ != nullptr; }
  Future<typename Base::Page> fetchPage(const Filter& filter, std::int64_t offset, const Model* after) override;

 private:
  template <class Write>
  bool write(Write&& body);

  std::shared_ptr<LedgerTransactionsRepository<Ledger>> repository_;
};

// Disposed when the ledger screen closes: the filter starts empty next time.
template <class Ledger>
[[nodiscard]] const NotifierProvider<LedgerTransactionsFilter<Ledger>>& ledgerFilterProvider();
template <class Ledger>
[[nodiscard]] const NotifierProvider<LedgerTransactionsController<Ledger>>& ledgerControllerProvider();
// The row whose detail shows beside the list; none at first, and again once
// the ledger screen closes.
template <class Ledger>
[[nodiscard]] const NotifierProvider<SelectedRecordId>& ledgerSelectionProvider();
// One row by id, none for an unknown or deleted row and while no
// organization is open. Members live for the organization's scope.
template <class Ledger>
[[nodiscard]] const StreamProviderFamily<std::optional<LedgerTransactionModel<Ledger>>, std::string>&
ledgerTransactionStreamProvider();

using StudentMoneyTransactionsState = LedgerTransactionsState<MoneyLedger>;
using StudentBonusTransactionsState = LedgerTransactionsState<BonusLedger>;
using StudentMoneyTransactionsController = LedgerTransactionsController<MoneyLedger>;
using StudentBonusTransactionsController = LedgerTransactionsController<BonusLedger>;
using StudentMoneyTransactionsFilter = LedgerTransactionsFilter<MoneyLedger>;
using StudentBonusTransactionsFilter = LedgerTransactionsFilter<BonusLedger>;

extern template class LedgerTransactionsController<MoneyLedger>;
extern template class LedgerTransactionsController<BonusLedger>;

}  // namespace klemvora
