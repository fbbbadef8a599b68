/*
 * Turns a ledger's repository and filter into a paged list, runs its writes, and supplies the
 * providers through which screens reach them. A build watches both the repository and the filter,
 * so a change of either starts the list over, and later page fetches, writes and balance reads use
 * the repository that build stored. Writes share one path that turns exceptions into false and
 * reloads the list only after success. The templates are defined here and not in the header, so
 * each ledger depends on its explicit instantiations at the end.
 */
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"

#include <exception>
#include <utility>

#include "features/organizations/data/tenant_database_provider.h"
#include "platform/errors.h"

namespace klemvora {

template <class Ledger>
typename LedgerTransactionsController<Ledger>::State LedgerTransactionsController<Ledger>::build(Ref& ref) {
  // Stored before begin is called, because hasSource and fetchPage both read this member.
  repository_ = ref.watch(ledgerRepositoryProvider<Ledger>());
  // Watched: every replacement of the filter builds the list again.
  return this->begin(ref.watch(ledgerFilterProvider<Ledger>()));
}

// The query runs inside this call and the future is already complete when returned, so an
// exception from the repository leaves the call directly and not through the future. The pointer
// is used unchecked: hasSource must be true first.
template <class Ledger>
Future<typename LedgerTransactionsController<Ledger>::Base::Page> LedgerTransactionsController<Ledger>::fetchPage(
    const Filter& filter, std::int64_t offset, const Model* after) {
  // Continues after the last row loaded: the same rows as the offset,
  // without counting past a hundred thousand rows again deep in the list.
  return Future<typename Base::Page>::ready(after != nullptr ? repository_->getPageAfter(filter, *after)
                                                             : repository_->getPage(filter, offset));
}

// Runs one write against the current repository. The answer depends only on whether the body
// returned without throwing a std::exception.
template <class Ledger>
template <class Write>
bool LedgerTransactionsController<Ledger>::write(Write&& body) {
  if (!repository_) return false;
  try {
    body(*repository_);
  } catch (const std::exception& e) {
    g_debug("a ledger write failed: %s", e.what());
    return false;
  }
  // Stands after the try, so an exception from the reload cannot turn a committed write into
  // false.
  this->reloadAfterWrite();
  return true;
}

template <class Ledger>
bool LedgerTransactionsController<Ledger>::create(const Form& form) {
  return write([&](const LedgerTransactionsRepository<Ledger>& r) { r.create(form); });
}

template <class Ledger>
bool LedgerTransactionsController<Ledger>::update(const Form& form, const std::string& id) {
  return write([&](const LedgerTransactionsRepository<Ledger>& r) { (void)r.update(id, form); });
}

template <class Ledger>
bool LedgerTransactionsController<Ledger>::remove(const std::string& id) {
  return write([&](const LedgerTransactionsRepository<Ledger>& r) { r.softDelete(id); });
}

// Only the student's id goes to the repository, so neither the list's filter nor the pages loaded
// so far affect the answer.
template <class Ledger>
std::optional<BigInt> LedgerTransactionsController<Ledger>::studentBalance(const std::string& studentId) const {
  if (!repository_) return std::nullopt;
  try {
    return repository_->balanceOf(studentId);
  } catch (const std::exception& e) {
    // The caller gets the same empty answer as without a repository; only this log line tells the
    // two apart.
    g_debug("reading a ledger balance failed: %s", e.what());
    return std::nullopt;
  }
}

template <class Ledger>
const NotifierProvider<LedgerTransactionsFilter<Ledger>>& ledgerFilterProvider() {
  // Built on the first call, once per ledger type, and then shared: each caller gets a reference
  // to the same provider object.
  static const NotifierProvider<LedgerTransactionsFilter<Ledger>> provider{
      std::string(LedgerTraits<Ledger>::kFilterProviderName),
      [] { return std::make_unique<LedgerTransactionsFilter<Ledger>>(); }, tenantScopedOptions()};
  return provider;
}

template <class Ledger>
const NotifierProvider<LedgerTransactionsController<Ledger>>& ledgerControllerProvider() {
  // The static lifetime matters here: the list screen keeps the address of this object in its
  // configuration.
  static const NotifierProvider<LedgerTransactionsController<Ledger>> provider{
      std::string(LedgerTraits<Ledger>::kControllerProviderName),
      [] { return std::make_unique<LedgerTransactionsController<Ledger>>(); }, tenantScopedOptions()};
  return provider;
}

template <class Ledger>
const NotifierProvider<SelectedRecordId>& ledgerSelectionProvider() {
  static const NotifierProvider<SelectedRecordId> provider{
      std::string(LedgerTraits<Ledger>::kSelectionProviderName), [] { return std::make_unique<SelectedRecordId>(); },
      tenantScopedOptions()};
  return provider;
}

template <class Ledger>
const StreamProviderFamily<std::optional<LedgerTransactionModel<Ledger>>, std::string>&
ledgerTransactionStreamProvider() {
  using Value = std::optional<LedgerTransactionModel<Ledger>>;
  static const StreamProviderFamily<Value, std::string> family{
      std::string(LedgerTraits<Ledger>::kStreamProviderName),
      [](Ref& ref, const std::string& id) {
        // Watched and not just read, so a member moves to the new repository when the current one
        // is replaced.
        const auto repository = ref.watch(ledgerRepositoryProvider<Ledger>());
        // A stream with one empty value lets a listener show "no row" at once and not wait for
        // data.
        if (!repository) return Stream<Value>::single(std::nullopt);
        return repository->watchTransactionById(id);
      },
      // Kept within the organization's scope only, so a row once viewed does
      // not hold a left organization's database open.
      tenantScopedOptions(true)};
  return family;
}

template class LedgerTransactionsController<MoneyLedger>;
template class LedgerTransactionsController<BonusLedger>;
// The provider functions have no definition in the header, so other source files can link only
// against the instantiations listed here.
template const NotifierProvider<LedgerTransactionsFilter<MoneyLedger>>& ledgerFilterProvider<MoneyLedger>();
template const NotifierProvider<LedgerTransactionsFilter<BonusLedger>>& ledgerFilterProvider<BonusLedger>();
template const NotifierProvider<LedgerTransactionsController<MoneyLedger>>& ledgerControllerProvider<MoneyLedger>();
template const NotifierProvider<LedgerTransactionsController<BonusLedger>>& ledgerControllerProvider<BonusLedger>();
template const NotifierProvider<SelectedRecordId>& ledgerSelectionProvider<MoneyLedger>();
template const NotifierProvider<SelectedRecordId>& ledgerSelectionProvider<BonusLedger>();
template const StreamProviderFamily<std::optional<LedgerTransactionModel<MoneyLedger>>, std::string>&
ledgerTransactionStreamProvider<MoneyLedger>();
template const StreamProviderFamily<std::optional<LedgerTransactionModel<BonusLedger>>, std::string>&
ledgerTransactionStreamProvider<BonusLedger>();

}  // namespace klemvora
