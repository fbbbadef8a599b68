#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/routing/app_screens.h"
#include "core/presentation/layouts/record_detail_view.h"
#include "features/ledgers/domain/ledger_models.h"

namespace klemvora {

inline constexpr const char* kLedgerRowDeletedToast = "Транзакция удалена";
inline constexpr const char* kLedgerRowDeleteFailedToast = "Не удалось удалить транзакцию";
inline constexpr const char* kLedgerRowNotFound = "Транзакция не найдена";

// One ledger row, followed live: its amounts, student and description, the
// links to its student and to the ticket that wrote it, editing and
// deleting. A row deleted while shown reads as not found at once.
template <class Ledger>
class LedgerTransactionDetailView : public RecordDetailView<LedgerTransactionModel<Ledger>> {
 public:
  using Model = LedgerTransactionModel<Ledger>;

  LedgerTransactionDetailView(ScreenContext context, std::string transactionId, ListDetailContext list);

  // The tiles of the row shown, in order.
  [[nodiscard]] const std::vector<Gtk::Widget*>& tiles() const { return tiles_; }

 private:
  void showRecord(const Model& row) override;
  void recordCleared() override { tiles_.clear(); }
  void goTo(const std::string& location);

  ScreenContext context_;
  std::vector<Gtk::Widget*> tiles_;
};

using StudentMoneyTransactionDetailView = LedgerTransactionDetailView<MoneyLedger>;
using StudentBonusTransactionDetailView = LedgerTransactionDetailView<BonusLedger>;

extern template class LedgerTransactionDetailView<MoneyLedger>;
extern template class LedgerTransactionDetailView<BonusLedger>;

}  // namespace klemvora
