#pragma once

#include <gtkmm.h>

#include <optional>
#include <string>

#include "app/routing/app_screens.h"
#include "core/presentation/dialog_layer.h"
#include "core/presentation/layouts/paged_list_detail.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "features/ledgers/presentation/widgets/ledger_filter_card.h"
#include "platform/lifeline.h"

namespace klemvora {

// A ledger's page ("История финансов студентов", "История бонусов
// студентов"): the rows newest first under the filter card, the selected
// row beside the list on a wide window or on a page of its own, and
// "Добавить транзакцию".
//
// Opened with a student's id (a link from the student's page), it first
// looks the student up: found, the list shows only that student's rows and
// the location drops the id, so that it is not applied again; not found,
// the page opens as without it.
template <class Ledger>
class LedgerTransactionsScreen : public Gtk::Box {
 public:
  using ListDetail = PagedListDetail<LedgerTransactionsController<Ledger>, SelectedRecordId>;

  LedgerTransactionsScreen(ScreenContext context, std::optional<std::string> studentId);
  ~LedgerTransactionsScreen() override;

  // Null while the route's student is looked up.
  [[nodiscard]] ListDetail* listDetail() const { return listDetail_; }
  [[nodiscard]] LedgerFilterCard<Ledger>* filterCard() const { return filter_; }
  [[nodiscard]] Gtk::Button* addButton() const { return add_; }
  [[nodiscard]] DialogHandle& dialog() { return dialog_; }

 private:
  void studentFound(std::optional<StudentModel> student);
  void buildMain(const std::optional<StudentModel>& student);

  ScreenContext context_;
  Gtk::Spinner waiting_;
  ListDetail* listDetail_ = nullptr;
  LedgerFilterCard<Ledger>* filter_ = nullptr;
  Gtk::Button* add_ = nullptr;
  DialogHandle dialog_;
  Subscription lookup_;
  bool looked_ = false;
  Lifeline life_;
};

using StudentMoneyTransactionsScreen = LedgerTransactionsScreen<MoneyLedger>;
using StudentBonusTransactionsScreen = LedgerTransactionsScreen<BonusLedger>;

extern template class LedgerTransactionsScreen<MoneyLedger>;
extern template class LedgerTransactionsScreen<BonusLedger>;

}  // namespace klemvora
