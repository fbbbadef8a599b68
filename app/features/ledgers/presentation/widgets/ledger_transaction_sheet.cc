/*
 * Connects the widgets of the sheet to a ledger form object. An edit first passes a text filter,
 * then the changed signal hands the kept text to the form, and showState() writes the form's
 * amounts and enabled states back into the fields. applying_ marks those writes so that they are
 * not taken for new edits, and saving_ locks the sheet during a write. save() reads the balance,
 * has the form check everything, and then creates or updates the row through the ledger's
 * controller.
 */
#include "features/ledgers/presentation/widgets/ledger_transaction_sheet.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <tuple>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "features/students/presentation/widgets/select_student.h"

namespace klemvora {
namespace {

using Filter = TextEditingValue (*)(const TextEditingValue& before, const TextEditingValue& edited);

// Runs every edit of `entry` (typing, pasting, deleting) through `filter`,
// which answers the text to keep: the edit itself, a cleaned form of it, or
// the text as it was. The entry's changed signal then reports only what the
// filter kept.
void attachEditFilter(Gtk::Entry& entry, Filter filter) {
  // Each handler below copies `apply` and the pointer, so the flag is shared on the heap: both
  // must see the same value. set_text() itself emits delete and insert signals, and without the
  // flag these would be filtered again.
  auto applying = std::make_shared<bool>(false);
  const auto apply = [&entry, applying](const TextEditingValue& result) {
    *applying = true;
    entry.set_text(result.text);
    entry.set_position(static_cast<int>(result.caret));
    *applying = false;
  };
  // The `false` at the end of the connection runs this handler before GTK's own, which is what
  // makes it possible to stop the insertion.
  entry.signal_insert_text().connect(
      [&entry, filter, applying, apply](const Glib::ustring& inserted, int* position) {
        if (*applying || position == nullptr) return;
        const Glib::ustring before = entry.get_text();
        // Positions count characters, not bytes, and one past the end is pulled back to it.
        // Inserting "5" at 1 into "12" gives "152" with the caret at 2.
        const auto at = std::min<Glib::ustring::size_type>(static_cast<Glib::ustring::size_type>(*position), before.size());
        Glib::ustring next = before;
        next.insert(at, inserted);
        const TextEditingValue edited{next.raw(), at + inserted.size()};
        const TextEditingValue kept = filter({before.raw(), static_cast<std::size_t>(entry.get_position())}, edited);
        // Nothing was changed by the filter, so GTK carries out the insertion itself.
        if (kept == edited) return;
        // GTK's insertion is dropped, and a cleaned text is written by apply() instead; a text
        // equal to the old one needs no write. The position is passed back because GTK's caller
        // goes on from it when it places the cursor.
        g_signal_stop_emission_by_name(entry.gobj(), "insert-text");
        if (kept.text != before.raw()) apply(kept);
        *position = static_cast<int>(kept.caret);
      },
      false);
  entry.signal_delete_text().connect(
      [&entry, filter, applying, apply](int start, int end) {
        if (*applying) return;
        const Glib::ustring before = entry.get_text();
        // GTK gives a negative end to mean "up to the end of the text".
        if (end < 0 || end > static_cast<int>(before.size())) end = static_cast<int>(before.size());
        if (start < 0 || start >= end) return;
        Glib::ustring next = before;
        next.erase(static_cast<Glib::ustring::size_type>(start), static_cast<Glib::ustring::size_type>(end - start));
        // The caret lands where the removed part began: deleting from 1 to 3 in "1234" gives "14"
        // with the caret at 1.
        const TextEditingValue edited{next.raw(), static_cast<std::size_t>(start)};
        const TextEditingValue kept = filter({before.raw(), static_cast<std::size_t>(entry.get_position())}, edited);
        if (kept == edited) return;
        g_signal_stop_emission_by_name(entry.gobj(), "delete-text");
        if (kept.text != before.raw()) apply(kept);
      },
      false);
}

// The same for a multi-line text: an edit the filter does not keep whole is
// refused.
void attachEditFilter(Gtk::TextView& view, Filter filter) {
  auto buffer = view.get_buffer();
  // The handler holds a plain pointer to the buffer: a counted reference inside the buffer's own
  // signal would keep the buffer alive for good. Only insertions are connected, so deletions are
  // not filtered.
  buffer->signal_insert().connect(
      [buffer = buffer.operator->(), filter](const Gtk::TextBuffer::iterator& at, const Glib::ustring& inserted, int) {
        const Glib::ustring before = buffer->get_text();
        Glib::ustring next = before;
        const auto offset = static_cast<Glib::ustring::size_type>(at.get_offset());
        next.insert(offset, inserted);
        const TextEditingValue edited{next.raw(), offset + inserted.size()};
        // The whole edited value is compared, caret included, so a text the filter would merely
        // clean is refused too, unlike in an entry.
        if (filter({before.raw(), offset}, edited) == edited) return;
        g_signal_stop_emission_by_name(buffer->gobj(), "insert-text");
      },
      false);
}

}  // namespace

// The title is chosen while the base is built, before form_ takes `edited` by move; after that the
// form is the one to ask.
template <class Ledger>
LedgerTransactionSheet<Ledger>::LedgerTransactionSheet(ProviderContainer& container, std::optional<Model> edited,
                                                       std::function<void()> close)
    : FormScaffold(edited ? "Редактировать транзакцию" : "Добавить транзакцию"),
      container_(container),
      form_(std::move(edited)),
      close_(std::move(close)),
      student_(addField("Студент")),
      debit_(addField("Зачислить на счет студента")),
      credit_(addField("Списать со счета студента")),
      description_("Описание транзакции", Form::kDescriptionMaxLength),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(480, -1);

  Gtk::Entry& student = student_.entry();
  // The text is set by setStudent() alone. Enter in this field opens the picker through the
  // activate handler below, not the sheet's default button.
  student.set_editable(false);
  student.set_activates_default(false);
  student.set_placeholder_text("Нажмите для выбора...");
  // The row's student stays: a row never moves to another account.
  student_.set_sensitive(form_.studentEnabled());
  // One icon has two jobs, decided by the form at the moment of the click; setStudent() keeps its
  // picture and hint in step with that.
  student.signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    if (form_.student()) {
      setStudent(std::nullopt);
    } else {
      openPicker();
    }
  });
  student.signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        // The icon at the end has its own action.
        if (student_.entry().get_icon_at_pos(static_cast<int>(event->x), static_cast<int>(event->y)) < 0) openPicker();
        // Lets the entry's own handling of the release go on.
        return false;
      },
      false);
  student.signal_activate().connect([this] { openPicker(); });

  for (FormField* field : {&debit_, &credit_}) {
    Gtk::Entry& entry = field->entry();
    entry.set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
    entry.set_max_length(static_cast<int>(Form::kAmountMaxLength));
    attachEditFilter(entry, &Form::filterAmount);
    // The writes of showState() arrive here as well; amountEdited() leaves at once on applying_.
    entry.signal_changed().connect([this, field] { amountEdited(*field); });
  }

  attachEditFilter(description_.view(), &Form::filterDescription);
  description_.view().get_buffer()->signal_changed().connect([this] {
    if (applying_) return;
    form_.editDescription(description_.text());
    if (form_.submitted()) showErrors();
  });
  addRow(description_);

  cancel_.signal_clicked().connect([this] {
    // Cancelling does nothing during a save, nor once the sheet has been taken out of its parent.
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });

  // Filling in the stored description is not an edit, so the changed handler is held off.
  applying_ = true;
  description_.setText(form_.description());
  applying_ = false;
  setStudent(form_.student());
  showState();
  show_all();
}

template <class Ledger>
LedgerTransactionSheet<Ledger>& LedgerTransactionSheet<Ledger>::show(DialogHandle& handle, ProviderContainer& container,
                                                                     std::optional<Model> edited) {
  // Closes this sheet only, and only while it is the one shown: a sheet
  // taken off the screen meanwhile leaves whatever replaced it alone.
  auto sheet = std::make_unique<LedgerTransactionSheet>(container, std::move(edited), [] {});
  // Kept because `sheet` is moved into handle.show() below, while other arguments of that call
  // still need the object; the order in which arguments are evaluated is not fixed.
  LedgerTransactionSheet* built = sheet.get();
  // The closing function needs the sheet's address, so it replaces the empty one given to the
  // constructor. It refers to `handle`, which therefore has to outlive the sheet.
  built->close_ = [&handle, built] {
    if (handle.get<LedgerTransactionSheet>() == built) handle.close();
  };
  // With the student fixed, that field is insensitive and cannot take the focus, so typing starts
  // at the first amount.
  Gtk::Widget* focus = built->form_.studentEnabled() ? static_cast<Gtk::Widget*>(&built->student_.entry())
                                                     : static_cast<Gtk::Widget*>(&built->debit_.entry());
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(sheet),
                     {.title = built->title(),
                      .placement = DialogPlacement::bottom,
                      // A stray click outside loses nothing typed.
                      .dismissal = {.onEscape = true},
                      .initialFocus = focus,
                      .defaultWidget = &built->save_});
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::setStudent(std::optional<StudentModel> student) {
  // The form takes the student first; the name, the icon and the balance below are all read back
  // from it.
  form_.setStudent(std::move(student));
  Gtk::Entry& entry = student_.entry();
  const bool chosen = form_.student().has_value();
  entry.set_text(form_.studentName());
  setEntryIcon(entry, chosen ? "edit-clear-symbolic" : "system-search-symbolic",
               chosen ? "Очистить" : "Выбрать студента");
  // Has to come before showErrors(), which checks the write-off against balance_.
  readBalance();
  if (form_.submitted()) showErrors();
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::readBalance() {
  // Ledgers without this limit never read a balance, and balance_ stays empty. For the others it
  // is emptied first, so that clearing the student does not leave the previous student's balance
  // behind.
  if constexpr (LedgerTraits<Ledger>::kWriteOffWithinBalance) {
    // Read from the ledger itself, not taken from the picker: the row being
    // edited and writes since the search count as they stand now.
    balance_.reset();
    if (form_.student()) balance_ = container_.notifier(ledgerControllerProvider<Ledger>()).studentBalance(form_.student()->id);
  }
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::openPicker() {
  // The icon, a click in the field and Enter all lead here, so the conditions stand in one place:
  // one picker at a time, none for a fixed student, none during a save.
  if (picker_.shown() || !form_.studentEnabled() || saving_) return;
  SelectStudent::show(picker_, container_,
                      {.selectedStudent = form_.student(), .showBalances = LedgerTraits<Ledger>::kPickerShowsBalances},
                      [this](const StudentModel& picked) { setStudent(picked); });
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::amountEdited(FormField& field) {
  if (applying_) return;
  if (field.entry().get_text().empty()) {
    // GTK replaces a selection (or the whole text, from the bus) by a
    // delete and then an insert: the "0" goes back only when nothing was
    // inserted, or the new digits would land before it.
    later(*this, [this, &field] {
      // With "12" selected and "7" typed, the deletion queues this check, the insertion applies
      // "7", and the check then finds text and does nothing. After a plain Backspace the field is
      // still empty, and the form decides what to show.
      if (field.entry().get_text().empty()) applyAmount(field);
    });
    return;
  }
  applyAmount(field);
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::applyAmount(FormField& field) {
  // The two amounts share their handlers and are told apart by the address of the field.
  if (&field == &debit_) {
    form_.editDebit(debit_.entry().get_text().raw());
  } else {
    form_.editCredit(credit_.entry().get_text().raw());
  }
  // Refreshes both amounts, not just the edited one, since the form answers a text and an enabled
  // state for each.
  showState();
  if (form_.submitted()) showErrors();
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::showState() {
  applying_ = true;
  for (auto [field, text, enabled] : {std::tuple{&debit_, &form_.debitText(), form_.debitEnabled()},
                                      std::tuple{&credit_, &form_.creditText(), form_.creditEnabled()}}) {
    Gtk::Entry& entry = field->entry();
    // Writing an equal text would still move the caret: after a "5" typed into the middle of "12",
    // it would jump to the end of "152".
    if (entry.get_text().raw() != *text) {
      entry.set_text(*text);
      // After the "0" put back, so the next digit typed replaces it.
      entry.set_position(-1);
    }
    field->set_sensitive(enabled && !saving_);
  }
  applying_ = false;
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::showErrors() {
  // Every field is given its result, also an empty one, so a message goes away once its cause is
  // gone.
  const typename Form::Errors errors = form_.validate(balance_);
  student_.setError(errors.student);
  debit_.setError(errors.debit);
  credit_.setError(errors.credit);
  description_.setError(errors.description);
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::setSaving(bool saving) {
  // Set first, because showState() at the end reads it to lock or unlock the amounts.
  saving_ = saving;
  cancel_.set_sensitive(!saving);
  save_.set_sensitive(!saving);
  save_.setBusy(saving);
  // After a failed save the student field returns to the form's rule instead of simply being
  // enabled.
  student_.set_sensitive(form_.studentEnabled() && !saving);
  description_.set_sensitive(!saving);
  showState();
}

template <class Ledger>
void LedgerTransactionSheet<Ledger>::save() {
  if (saving_) return;
  // The balance as it stands at this moment bounds the write-off.
  readBalance();
  // No model means that the form refused the values; showErrors() runs in both cases, so old
  // messages are also removed when all is well.
  const std::optional<LedgerTransactionFormModel<Ledger>> model = form_.submit(balance_);
  showErrors();
  if (!model) return;
  // Locks the sheet before the write, so that a second save, a cancel or the picker cannot come in
  // between.
  setSaving(true);
  bool written = false;
  try {
    auto& list = container_.notifier(ledgerControllerProvider<Ledger>());
    written = form_.isEditing() ? list.update(*model, form_.edited()->id) : list.create(*model);
  } catch (const std::exception& e) {
    // An exception is logged and ends like an answer of false: `written` stays false and the user
    // sees the error message.
    g_warning("saving a ledger row failed: %s", e.what());
  }
  // Fetched before close_(), which can destroy this sheet and with it the way to container_.
  const auto snackBar = container_.read(snackBarServiceProvider);
  if (written) {
    // The row is stored: it is said so even when the sheet went meanwhile.
    if (get_parent() != nullptr) close_();
    snackBar->showSuccess(kLedgerSavedToast);
    return;
  }
  // Unlocks the fields with everything typed still in them, so the user can try again.
  setSaving(false);
  snackBar->showError(kLedgerSaveFailedToast);
}

template class LedgerTransactionSheet<MoneyLedger>;
template class LedgerTransactionSheet<BonusLedger>;

}  // namespace klemvora
