/*
 * Ties the filter fields to the ledger's filter provider in both directions. A user's choice
 * becomes a copy of the current filter with one part changed, which replace() writes to the
 * provider; the listener set up at the end of the constructor puts the provider's type and days
 * back into the fields. The student takes a separate path: the filter gets just an id, so the
 * constructor, chooseStudent() and reset() show the student model themselves.
 */
#include "features/ledgers/presentation/widgets/ledger_filter_card.h"

#include <chrono>
#include <utility>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "core/utils/date_extensions.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"

namespace klemvora {
namespace {

using namespace std::chrono;

struct TypeEntry {
  const char* id;
  const char* text;
  LedgerTransactionType type;
};
constexpr TypeEntry kTypes[] = {
    {"all", "Все", LedgerTransactionType::all},
    {"credit", "Списание", LedgerTransactionType::credit},
    {"debit", "Пополнение", LedgerTransactionType::debit},
};

// Goes through local time, since the filter holds instants while the fields show calendar days. No
// bound gives no day.
std::optional<year_month_day> localDay(const std::optional<dates::Instant>& instant) {
  if (!instant) return std::nullopt;
  return dayOf(dates::toLocal(*instant));
}

const char* idOf(LedgerTransactionType type) {
  for (const TypeEntry& entry : kTypes) {
    if (entry.type == type) return entry.id;
  }
  // A type without an entry in the table is shown as the first one, "all".
  return kTypes[0].id;
}

LedgerTransactionType typeOf(const std::string& id) {
  for (const TypeEntry& entry : kTypes) {
    if (id == entry.id) return entry.type;
  }
  // No choice counts as all rows.
  return LedgerTransactionType::all;
}

}  // namespace

template <class Ledger>
LedgerFilterCard<Ledger>::LedgerFilterCard(ProviderContainer& container, std::optional<StudentModel> student)
    : container_(container), student_(container) {
  student_.entry().set_placeholder_text("Нажмите для выбора...");
  student_.onChanged = [this](const std::optional<StudentModel>& chosen) { chooseStudent(chosen); };
  addRow(student_);

  addRow(fieldCaption("Тип транзакции"));
  // The ids have to be in place before listen() below, which at once selects one of them.
  for (const TypeEntry& entry : kTypes) type_.append(entry.id, entry.text);
  // Every choice, the one shown too, starts the list again.
  type_.signalChosen().connect([this] {
    const LedgerTransactionType type = typeOf(type_.activeId());
    replace(filter().copyWith({.type = type}));
  });
  addRow(type_);

  auto* days = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  days->set_homogeneous(true);
  for (const bool lower : {true, false}) {
    FilterDayField& field = lower ? from_ : to_;
    // `lower` is copied, as the loop variable is gone by the time a day is picked.
    field.onChanged = [this, lower](std::optional<year_month_day> day) {
      // The filter keeps the bounds of the local day.
      std::optional<dates::Instant> bound;
      if (day) bound = lower ? DateTimeNormalization::atStartOfDay(*day) : DateTimeNormalization::atEndOfDay(*day);
      // A function that answers none clears the bound, while a bound left out of copyWith() stays
      // as it was.
      const std::function<std::optional<dates::Instant>()> value = [bound] { return bound; };
      replace(lower ? filter().copyWith({.from = value}) : filter().copyWith({.to = value}));
    };
    days->pack_start(field.field(), true, true);
  }
  addRow(*days);

  signalReset().connect([this] { reset(); });

  student_.show(student);
  setOpen(student.has_value());
  filter_ = container_.listen(
      ledgerFilterProvider<Ledger>(),
      [this](const Filter& filter) {
        type_.setActiveId(idOf(filter.type()));
        from_.show(localDay(filter.from()));
        to_.show(localDay(filter.to()));
      },
      {.fireImmediately = true});
}

template <class Ledger>
LedgerFilterCard<Ledger>::~LedgerFilterCard() {
  // The listener holds `this` and writes into the fields, so it ends before they are destroyed.
  filter_.cancel();
}

template <class Ledger>
typename LedgerFilterCard<Ledger>::Filter LedgerFilterCard<Ledger>::filter() {
  return container_.read(ledgerFilterProvider<Ledger>());
}

template <class Ledger>
void LedgerFilterCard<Ledger>::replace(const Filter& filter) {
  container_.notifier(ledgerFilterProvider<Ledger>()).set(filter);
}

template <class Ledger>
void LedgerFilterCard<Ledger>::chooseStudent(std::optional<StudentModel> student) {
  // Taken before the next line moves the student away.
  const std::optional<std::string> id = student ? std::optional(student->id) : std::nullopt;
  student_.show(std::move(student));
  replace(filter().copyWith({.studentId = [id] { return id; }}));
}

template <class Ledger>
void LedgerFilterCard<Ledger>::reset() {
  // The listener does not cover the student, so this field is emptied by hand; the type and the
  // days follow from the new filter.
  student_.show(std::nullopt);
  replace(Filter());
}

// The template bodies are in this source file, so a further kind of ledger needs its own line
// here.
template class LedgerFilterCard<MoneyLedger>;
template class LedgerFilterCard<BonusLedger>;

}  // namespace klemvora
