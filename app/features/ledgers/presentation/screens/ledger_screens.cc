/*
 * Registers one page factory per ledger in the screen table, keyed by route. Both use the same
 * screen template, and the optional studentId query parameter is read from the page's match each
 * time a view is built.
 */
#include "features/ledgers/presentation/screens/ledger_screens.h"

#include "app/routing/app_router.h"
#include "features/ledgers/presentation/screens/ledger_transactions_screen.h"

namespace klemvora {
namespace {

template <class Ledger>
ScreenFactory ledgerScreen() {
  return [](const Page& page, ScreenContext context) -> std::unique_ptr<PageView> {
    return std::make_unique<WidgetPageView>(
        std::make_unique<LedgerTransactionsScreen<Ledger>>(context, page.match.queryParameter("studentId")));
  };
}

}  // namespace

void registerLedgerScreens(Screens& screens) {
  screens.pages[routes::kStudentMoneyTransactions] = ledgerScreen<MoneyLedger>();
  screens.pages[routes::kStudentBonusTransactions] = ledgerScreen<BonusLedger>();
}

}  // namespace klemvora
