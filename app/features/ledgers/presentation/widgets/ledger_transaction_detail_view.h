#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/centered_column.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "features/ledgers/domain/ledger_models.h"
#include "platform/lifeline.h"
#include "platform/providers/async_value.h"

namespace klemvora {

class PageHeader;

inline constexpr const char* kLedgerRowDeletedToast = "Транзакция удалена";
inline constexpr const char* kLedgerRowDeleteFailedToast = "Не удалось удалить транзакцию";
inline constexpr const char* kLedgerRowNotFound = "Транзакция не найдена";

// One ledger row, followed live: its amounts, student and description, the
// links to its student and to the ticket that wrote it, editing and
// deleting. A row deleted while shown reads as not found at once.
template <class Ledger>
class LedgerTransactionDetailView : public Gtk::Box {
 public:
  using Model = LedgerTransactionModel<Ledger>;

  LedgerTransactionDetailView(ScreenContext context, std::string transactionId, ListDetailContext list);
  ~LedgerTransactionDetailView() override;

  [[nodiscard]] const std::string& transactionId() const { return transactionId_; }
  [[nodiscard]] PageHeader& header() { return *header_; }
  // While a row is shown, else null.
  [[nodiscard]] Gtk::Button* deleteButton() const { return delete_; }
  [[nodiscard]] Gtk::Button* editButton() const { return edit_; }
  // The tiles of the row shown, in order.
  [[nodiscard]] const std::vector<Gtk::Widget*>& tiles() const { return tiles_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void scheduleRebuild();
  void rebuild();
  void showRow(const Model& row);
  void confirmDelete();
  void deleteRow();
  void goTo(const std::string& location);

  ScreenContext context_;
  std::string transactionId_;
  ListDetailContext list_;
  PageHeader* header_ = nullptr;
  Gtk::ScrolledWindow scroller_;
  CenteredColumn column_;
  Gtk::Box content_{Gtk::ORIENTATION_VERTICAL, 12};
  AsyncValue<std::optional<Model>> value_ = AsyncValue<std::optional<Model>>::loading();
  std::vector<Gtk::Widget*> tiles_;
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  DialogHandle dialog_;
  bool rebuildPending_ = false;
  Subscription stream_;
  Lifeline life_;
};

using StudentMoneyTransactionDetailView = LedgerTransactionDetailView<MoneyLedger>;
using StudentBonusTransactionDetailView = LedgerTransactionDetailView<BonusLedger>;

extern template class LedgerTransactionDetailView<MoneyLedger>;
extern template class LedgerTransactionDetailView<BonusLedger>;

}  // namespace klemvora
