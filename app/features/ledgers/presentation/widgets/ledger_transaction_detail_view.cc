#include "features/ledgers/presentation/widgets/ledger_transaction_detail_view.h"

#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/confirm_dialog.h"
#include "core/presentation/widgets/page_header.h"
#include "features/ledgers/domain/ledger_transaction_form.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_sheet.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

Gtk::Label& centred(const Glib::ustring& text, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_valign(Gtk::ALIGN_START);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

Gtk::Widget& forwardArrow() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(16);
  // Decoration: the row's own name says where it leads.
  markDecorative(*image);
  return *image;
}

Gtk::Button& iconButton(const char* iconName, const Glib::ustring& text, const char* styleClass) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*box);
  button->get_style_context()->add_class(styleClass);
  setAccessibleName(*button, text);
  return *button;
}

}  // namespace

template <class Ledger>
LedgerTransactionDetailView<Ledger>::LedgerTransactionDetailView(ScreenContext context, std::string transactionId,
                                                                 ListDetailContext list)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      transactionId_(std::move(transactionId)),
      list_(std::move(list)),
      column_(CenteredColumn::detailsPadding()) {
  get_style_context()->add_class("kv-page");
  header_ = Gtk::make_managed<PageHeader>("", list_.back);
  pack_start(*header_, false, false);
  content_.set_margin_top(8);
  content_.set_margin_bottom(24);
  column_.add(content_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_vexpand(true);
  setAccessibleName(scroller_, "Карточка транзакции");
  scroller_.add(column_);
  pack_start(scroller_, true, true);
  show_all();
  stream_ = context_.container.listen(
      ledgerTransactionStreamProvider<Ledger>()(transactionId_),
      [this](const AsyncValue<std::optional<Model>>& value) {
        value_ = value;
        scheduleRebuild();
      },
      {.fireImmediately = true});
  rebuild();
}

template <class Ledger>
LedgerTransactionDetailView<Ledger>::~LedgerTransactionDetailView() {
  life_.reset();
  stream_.cancel();
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::scheduleRebuild() {
  // Later: a change may come from a button of the content being replaced.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  runSoon(life_.token(), [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::rebuild() {
  for (Gtk::Widget* child : content_.get_children()) content_.remove(*child);
  tiles_.clear();
  delete_ = nullptr;
  edit_ = nullptr;
  if (value_.hasError()) {
    header_->titleLabel().set_text("");
    content_.pack_start(centred("Ошибка загрузки", "kv-error-text"), false, false, 24);
  } else if (!value_.hasValue()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(32, 32);
    spinner->start();
    content_.pack_start(*spinner, false, false, 48);
  } else if (!value_.value()) {
    header_->titleLabel().set_text(kLedgerRowNotFound);
    content_.pack_start(centred(kLedgerRowNotFound), false, false, 24);
  } else {
    showRow(*value_.value());
  }
  content_.show_all();
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::showRow(const Model& row) {
  using Texts = LedgerTransactionTexts<Ledger>;
  const Glib::ustring title = Texts::detailTitle(row);
  header_->titleLabel().set_text(title);
  setAccessibleName(*this, title);

  const std::string orgId = context_.container.read(currentOrgIdProvider);
  struct Tile {
    Glib::ustring title;
    Glib::ustring value;
    std::function<void()> tap{};
  };
  std::vector<Tile> rows = {
      {"UUID транзакции", row.id},
      {Texts::studentLabel(row.student), Texts::studentName(row.student)},
      {Texts::debitLabel(row.student), Texts::amount(row.debit)},
      {Texts::creditLabel(row.student), Texts::amount(row.credit)},
      {"Описание", Texts::description(row)},
      {"Транзакция добавлена", row.createdAtRu()},
  };
  if (row.student) {
    rows[1].tap = [this, location = organizationLocation(orgId, "students") + "?studentId=" +
                                    percentEncode(row.student->id)] { goTo(location); };
  }
  if (row.ticketId) {
    rows[4].tap = [this, location = organizationLocation(orgId, "tickets") + "?ticketId=" + percentEncode(*row.ticketId)] {
      goTo(location);
    };
  }
  auto* group = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* tile = Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
        .title = rows[i].title,
        .subtitle = rows[i].value,
        .trailing = rows[i].tap ? &forwardArrow() : nullptr,
        .onTap = rows[i].tap,
        .isFirst = i == 0,
        .isLast = i + 1 == rows.size()});
    group->pack_start(*tile, false, false);
    tiles_.push_back(tile);
  }
  content_.pack_start(*group, false, false);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  buttons->set_halign(Gtk::ALIGN_END);
  delete_ = &iconButton("user-trash-symbolic", "Удалить", "kv-text-button");
  delete_->get_style_context()->add_class("kv-danger");
  edit_ = &iconButton("document-edit-symbolic", "Редактировать", "kv-filled-button");
  delete_->signal_clicked().connect([this] { confirmDelete(); });
  edit_->signal_clicked().connect([this, row] { LedgerTransactionSheet<Ledger>::show(dialog_, context_.container, row); });
  buttons->pack_start(*delete_, false, false);
  buttons->pack_start(*edit_, false, false);
  content_.pack_start(*buttons, false, false, 4);
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::goTo(const std::string& location) {
  // In place of the ledger page, not over it; after this click, since the
  // page with this view goes.
  later(*this, [&router = context_.router, location] { router.replace(location); });
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::confirmDelete() {
  ConfirmDialog::show(dialog_, context_.container.read(rootNavigatorKeyProvider)->overlay, "Удалить транзакцию?",
                      "Транзакция будет удалена.", "Удалить", [this] { deleteRow(); });
}

template <class Ledger>
void LedgerTransactionDetailView<Ledger>::deleteRow() {
  ProviderContainer& container = context_.container;
  const bool deleted = container.notifier(ledgerControllerProvider<Ledger>()).remove(transactionId_);
  const auto snackBar = container.read(snackBarServiceProvider);
  if (!deleted) {
    snackBar->showError(kLedgerRowDeleteFailedToast);
    return;
  }
  snackBar->showSuccess(kLedgerRowDeletedToast);
  // The selection clears, and a page of its own closes.
  if (list_.deleted) list_.deleted(transactionId_);
}

template class LedgerTransactionDetailView<MoneyLedger>;
template class LedgerTransactionDetailView<BonusLedger>;

}  // namespace klemvora
