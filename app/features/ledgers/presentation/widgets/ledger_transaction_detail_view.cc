/*
 * Shows one ledger row as a group of tiles with a delete and an edit button below. The constructor
 * has the base class watch the row's stream, and showRecord() builds the title, tiles and buttons
 * from the row it is given. Deleting goes through the ledger's controller, editing opens the sheet
 * in the view's dialog, and the links leave the page through goTo().
 */
#include "features/ledgers/presentation/widgets/ledger_transaction_detail_view.h"

#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/widget_later.h"
#include "features/ledgers/domain/ledger_transaction_form.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_sheet.h"

namespace klemvora {

template <class Ledger>
LedgerTransactionDetailView<Ledger>::LedgerTransactionDetailView(ScreenContext context, std::string transactionId,
                                                                 ListDetailContext list)
    : RecordDetailView<Model>(context.container, std::move(transactionId), std::move(list),
                              {.name = "Карточка транзакции",
                               .failedText = "Ошибка загрузки",
                               .notFoundText = kLedgerRowNotFound,
                               .notFoundTitled = true,
                               .stateTop = 24}),
      context_(context) {
  // Called in the body, when this class's showRecord() is in place and context_ is set. The id is
  // asked of the base, because the parameter was moved into it.
  this->watch(ledgerTransactionStreamProvider<Ledger>()(this->recordId()));
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::showRecord(const Model& row) {
  using Texts = LedgerTransactionTexts<Ledger>;
  this->setTitle(Texts::detailTitle(row));

  const std::string orgId = context_.container.read(currentOrgIdProvider);
  // The order matters: the links below are attached by position, the student at 1 and the
  // description at 4. A row put in before them shifts both.
  std::vector<RecordRow> rows = {
      {"UUID транзакции", row.id},
      {Texts::studentLabel(row.student), Texts::studentName(row.student)},
      {Texts::debitLabel(row.student), Texts::amount(row.debit)},
      {Texts::creditLabel(row.student), Texts::amount(row.credit)},
      {"Описание", Texts::description(row)},
      {"Транзакция добавлена", row.createdAtRu()},
  };
  // Without a student the tile has no link. The id is percent-encoded, so a character such as "&"
  // in it cannot end the query value.
  if (row.student) {
    rows[1].tap = [this, location = organizationLocation(orgId, "students") + "?studentId=" +
                                    percentEncode(row.student->id)] { goTo(location); };
  }
  if (row.ticketId) {
    rows[4].tap = [this, location = organizationLocation(orgId, "tickets") + "?ticketId=" + percentEncode(*row.ticketId)] {
      goTo(location);
    };
  }
  // The third argument lets tiles() answer the tiles made here; they are plain pointers, dropped
  // in recordCleared().
  this->content().pack_start(this->rowGroup(rows, 16, &tiles_), false, false);

  auto& remove = this->deleteAction([this] {
    // The removal captures the container and a copy of the id rather than the view, so it does not
    // need the view itself.
    this->confirmDelete({.title = "Удалить транзакцию?",
                         .text = "Транзакция будет удалена.",
                         .remove = [&container = context_.container, id = this->recordId()] {
                           return container.notifier(ledgerControllerProvider<Ledger>()).remove(id);
                         },
                         .deletedToast = kLedgerRowDeletedToast,
                         .failedToast = kLedgerRowDeleteFailedToast});
  });
  // The row is copied into the handler, since the reference passed in need not outlive this call.
  auto& edit = this->editAction(
      [this, row] { LedgerTransactionSheet<Ledger>::show(this->dialog(), context_.container, row); });
  this->content().pack_start(this->actionRow({&remove, &edit}), false, false, 4);
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::goTo(const std::string& location) {
  // In place of the ledger page, not over it; after this click, since the
  // page with this view goes.
  later(*this, [&router = context_.router, location] { router.replace(location); });
}

template class LedgerTransactionDetailView<MoneyLedger>;
template class LedgerTransactionDetailView<BonusLedger>;

}  // namespace klemvora
