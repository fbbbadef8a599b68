/*
 * Builds a ledger's page in one or two stages. Without a student id or a student repository, the
 * constructor builds the list at once. Otherwise a spinner shows during the lookup, and its first
 * answer, a value or an error, leads through studentFound to buildMain. For a student who was
 * found, the filter is set before the list is built, and the route is replaced after the next
 * frame. The lookup callback and the deferred steps hold a token of life_, so they do nothing once
 * the page is gone.
 */
#include "features/ledgers/presentation/screens/ledger_transactions_screen.h"

#include <utility>
#include <vector>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/ledgers/domain/ledger_transaction_form.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_detail_view.h"
#include "features/ledgers/presentation/widgets/ledger_transaction_sheet.h"
#include "features/organizations/presentation/widgets/app_menu_button.h"
#include "features/students/data/student_repository.h"
#include "platform/scheduling.h"

namespace klemvora {

template <class Ledger>
LedgerTransactionsScreen<Ledger>::LedgerTransactionsScreen(ScreenContext context, std::optional<std::string> studentId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context) {
  get_style_context()->add_class("kv-page");
  setAccessibleName(*this, Glib::ustring(std::string(LedgerTraits<Ledger>::kScreenTitle)));
  // Null either because the route carries no id, when the provider is not read at all, or because
  // the provider has no repository to give.
  const std::shared_ptr<StudentRepository> students =
      studentId ? context_.container.read(studentRepositoryProvider) : nullptr;
  if (!students) {
    // Without an organization there is no student to wait for.
    buildMain(std::nullopt);
    return;
  }
  waiting_.set_size_request(32, 32);
  waiting_.set_halign(Gtk::ALIGN_CENTER);
  waiting_.set_valign(Gtk::ALIGN_CENTER);
  waiting_.start();
  pack_start(waiting_, true, true);
  show_all();
  const AliveToken alive = life_.token();
  // The token is tested before looked_, since looked_ belongs to the page and must not be read
  // after its destruction.
  const auto found = [this, alive](std::optional<StudentModel> student) {
    // Only the first answer counts; the lookup ends after it.
    if (!alive || looked_) return;
    // Set here and not in studentFound, so a second answer arriving before the deferred call runs
    // is already dropped.
    looked_ = true;
    // Deferred because studentFound cancels lookup_: an answer delivered while listen is still
    // running would find lookup_ not yet assigned.
    runSoon(alive, [this, student = std::move(student)] { studentFound(student); });
  };
  lookup_ = students->watchStudentById(*studentId)
                .listen({.onData = found,
                         // A failed read is a student not found: the page opens unfiltered.
                         .onError = [found](std::exception_ptr) { found(std::nullopt); }});
}

template <class Ledger>
LedgerTransactionsScreen<Ledger>::~LedgerTransactionsScreen() {
  // Ends the tokens first, so a callback still queued already sees the page as gone.
  life_.reset();
  lookup_.cancel();
}

template <class Ledger>
void LedgerTransactionsScreen<Ledger>::studentFound(std::optional<StudentModel> student) {
  lookup_.cancel();
  // The spinner is a member and not a managed widget: it leaves the box here but lives as long as
  // the page.
  remove(waiting_);
  // Has to come before buildMain: with the list already running, replacing the filter would start
  // it a second time.
  if (student) {
    // Only that student's rows, no dates, every type: the list starts on it.
    context_.container.notifier(ledgerFilterProvider<Ledger>()).set(LedgerTransactionsFilterModel<Ledger>(student->id));
  }
  buildMain(student);
  // No filter was applied, so the location is left alone.
  if (!student) return;
  runAfterNextFrame(life_.token(), [this] {
    // The bare route: a later build of this page applies the id no more.
    const std::string orgId = context_.container.read(currentOrgIdProvider);
    context_.router.replace(organizationLocation(orgId, LedgerTraits<Ledger>::kRoute));
  });
}

template <class Ledger>
void LedgerTransactionsScreen<Ledger>::buildMain(const std::optional<StudentModel>& student) {
  using Texts = LedgerTransactionTexts<Ledger>;
  using Model = LedgerTransactionModel<Ledger>;
  // Copied so that makeDetail captures the context by value and does not depend on this page
  // object.
  const ScreenContext context = context_;
  // Managed widgets are owned by their GTK parent, so listDetail_, filter_ and add_ are plain
  // pointers that must not be deleted here.
  listDetail_ = Gtk::make_managed<ListDetail>(
      context_.container, context_.container.read(pushedPagesProvider),
      typename ListDetail::Config{
          .list = &ledgerControllerProvider<Ledger>(),
          .selection = &ledgerSelectionProvider<Ledger>(),
          .idOf = [](const Model& row) { return row.id; },
          .titleOf = [](const Model& row) { return Glib::ustring(Texts::listTitle(row)); },
          .subtitleOf =
              [](const Model& row) {
                // One line with the creation date, and a second with the full name only when the
                // row has a student.
                std::string lines = row.createdAtRu();
                if (row.student) lines += "\n" + row.student->fullName();
                return Glib::ustring(lines);
              },
          // A write-off is tested first, as in the title.
          .titleClassesOf =
              [](const Model& row) {
                std::vector<std::string> classes{"kv-strong-text"};
                // With credit 300 and debit 1500 the row gets only the error class, matching its
                // write-off title. With both at 0 it keeps just the strong text.
                if (row.credit > BigInt(0)) {
                  classes.emplace_back("kv-error-text");
                } else if (row.debit > BigInt(0)) {
                  classes.emplace_back("kv-primary-text");
                }
                return classes;
              },
          .makeDetail = [context](const std::string& id, ListDetailContext list) -> Gtk::Widget& {
            return *Gtk::make_managed<LedgerTransactionDetailView<Ledger>>(context, id, std::move(list));
          },
          .placeholder = "Выберите транзакцию, чтобы увидеть детали",
          .emptyText = "Транзакции не найдены",
          .detailTitle = "Транзакция"});

  auto* appBar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  appBar->get_style_context()->add_class("kv-page-header");
  auto* title = Gtk::make_managed<Gtk::Label>(Glib::ustring(std::string(LedgerTraits<Ledger>::kScreenTitle)));
  title->set_xalign(0.0f);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_margin_start(12);
  title->set_margin_top(12);
  title->set_margin_bottom(12);
  title->get_style_context()->add_class("kv-page-title");
  appBar->pack_start(*Gtk::make_managed<AppMenuButton>(), false, false);
  appBar->pack_start(*title, true, true);
  listDetail_->listTop().pack_start(*appBar, false, false);
  // The card receives the whole student, while the filter provider was given only the id.
  filter_ = Gtk::make_managed<LedgerFilterCard<Ledger>>(context_.container, student);
  listDetail_->listTop().pack_start(*filter_, false, false);

  add_ = Gtk::make_managed<Gtk::Button>();
  auto* addBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* addIcon = Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*addIcon);
  addBox->pack_start(*addIcon, false, false);
  addBox->pack_start(*Gtk::make_managed<Gtk::Label>("Добавить транзакцию"), false, false);
  add_->add(*addBox);
  add_->get_style_context()->add_class("kv-filled-button");
  add_->get_style_context()->add_class("kv-fab");
  // End alignment on both axes keeps the button at its own size in the bottom corner; with the
  // default fill it would stretch over the list.
  add_->set_halign(Gtk::ALIGN_END);
  add_->set_valign(Gtk::ALIGN_END);
  add_->set_margin_end(16);
  add_->set_margin_bottom(16);
  setAccessibleName(*add_, "Добавить транзакцию");
  // Passing no row opens the sheet for adding and not for editing.
  add_->signal_clicked().connect(
      [this] { LedgerTransactionSheet<Ledger>::show(dialog_, context_.container, std::nullopt); });
  listDetail_->listOverlay().add_overlay(*add_);

  pack_start(*listDetail_, true, true);
  // GTK 3 widgets start hidden, and after a lookup these are added to a page that is already
  // showing, so they need their own show call.
  show_all();
}

// These match the extern declarations in the header; a further ledger would need its own line in
// both places.
template class LedgerTransactionsScreen<MoneyLedger>;
template class LedgerTransactionsScreen<BonusLedger>;

}  // namespace klemvora
