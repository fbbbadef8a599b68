#include "features/ledgers/presentation/widgets/ledger_filter_card.h"

#include <chrono>
#include <utility>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/date_extensions.h"
#include "features/ledgers/presentation/controllers/ledger_transactions_controller.h"
#include "features/students/presentation/widgets/select_student.h"

namespace klemvora {
namespace {

using namespace std::chrono;

constexpr year_month_day kFirstDay = 2020y / January / 1;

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

dates::LocalTime localNow() { return dates::toLocal(time_point_cast<microseconds>(system_clock::now())); }

const char* idOf(LedgerTransactionType type) {
  for (const TypeEntry& entry : kTypes) {
    if (entry.type == type) return entry.id;
  }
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
    : container_(container),
      fromPicker_(from_.entry(), kFirstDay, year_month_day{floor<days>(localNow())}),
      toPicker_(to_.entry(), kFirstDay, year_month_day{floor<days>(localNow())}) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*icon);
  header->pack_start(*icon, false, false);
  header->pack_start(*Gtk::make_managed<Gtk::Label>("Фильтр"), false, false);
  set_label_widget(*header);
  get_style_context()->add_class("kv-card");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  setAccessibleName(*this, "Фильтр");

  Gtk::Entry& studentEntry = student_.entry();
  studentEntry.set_editable(false);
  studentEntry.set_activates_default(false);
  studentEntry.set_placeholder_text("Нажмите для выбора...");
  studentEntry.signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    if (selectedStudent_) {
      chooseStudent(std::nullopt);
    } else {
      openPicker();
    }
  });
  studentEntry.signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        if (student_.entry().get_icon_at_pos(static_cast<int>(event->x), static_cast<int>(event->y)) < 0) openPicker();
        return false;
      },
      false);
  studentEntry.signal_activate().connect([this] { openPicker(); });
  body_.pack_start(student_, false, false);

  auto* typeLabel = Gtk::make_managed<Gtk::Label>("Тип транзакции", 0.0f, 0.5f);
  typeLabel->get_style_context()->add_class("kv-field-label");
  body_.pack_start(*typeLabel, false, false);
  for (const TypeEntry& entry : kTypes) type_.append(entry.id, entry.text);
  // Every choice, the one shown too, starts the list again.
  type_.signalChosen().connect([this] {
    const LedgerTransactionType type = typeOf(type_.activeId());
    replace(filter().copyWith({.type = type}));
  });
  body_.pack_start(type_, false, false);

  auto* days = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  days->set_homogeneous(true);
  const auto dateField = [this, days](FormField& field, DatePicker& picker, AppIconButton*& clear,
                                      const char* clearName, bool lower) {
    clear = Gtk::make_managed<AppIconButton>("edit-clear-symbolic", clearName, 18);
    clear->get_style_context()->add_class("kv-icon-button");
    clear->set_valign(Gtk::ALIGN_CENTER);
    clear->set_no_show_all(true);
    field.addTrailing(*clear);
    clear->hide();
    clear->signal_clicked().connect([this, lower] {
      const std::function<std::optional<dates::Instant>()> none = [] { return std::optional<dates::Instant>(); };
      replace(lower ? filter().copyWith({.from = none}) : filter().copyWith({.to = none}));
    });
    picker.signalChosen().connect([this, lower](dates::LocalTime picked) {
      const year_month_day day = dayOf(picked);
      // The filter keeps the bounds of the local day.
      const dates::Instant bound =
          lower ? DateTimeNormalization::atStartOfDay(day) : DateTimeNormalization::atEndOfDay(day);
      const std::function<std::optional<dates::Instant>()> value = [bound] { return std::optional(bound); };
      replace(lower ? filter().copyWith({.from = value}) : filter().copyWith({.to = value}));
    });
    days->pack_start(field, true, true);
  };
  dateField(from_, fromPicker_, clearFrom_, "Очистить «Дата от»", true);
  dateField(to_, toPicker_, clearTo_, "Очистить «Дата по»", false);
  body_.pack_start(*days, false, false);

  auto* resetBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* resetIcon = Gtk::make_managed<Gtk::Image>("edit-clear-all-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*resetIcon);
  resetBox->pack_start(*resetIcon, false, false);
  resetBox->pack_start(*Gtk::make_managed<Gtk::Label>("Сбросить фильтры"), false, false);
  reset_.add(*resetBox);
  reset_.get_style_context()->add_class("kv-text-button");
  reset_.set_halign(Gtk::ALIGN_END);
  setAccessibleName(reset_, "Сбросить фильтры");
  reset_.signal_clicked().connect([this] { reset(); });
  body_.pack_start(reset_, false, false);

  body_.set_margin_top(12);
  add(body_);
  // Hidden while collapsed: its controls are no Tab stops then. Shown
  // first, so that opening the card shows what it holds.
  body_.show_all();
  clearFrom_->hide();
  clearTo_->hide();
  body_.set_no_show_all(true);
  body_.hide();
  property_expanded().signal_changed().connect([this] { body_.set_visible(get_expanded()); });

  showStudent(student);
  set_expanded(student.has_value());
  filter_ = container_.listen(
      ledgerFilterProvider<Ledger>(),
      [this](const Filter& filter) {
        type_.setActiveId(idOf(filter.type()));
        showDay(from_, *clearFrom_, filter.from());
        showDay(to_, *clearTo_, filter.to());
        openingDay(fromPicker_, filter.from());
        openingDay(toPicker_, filter.to());
      },
      {.fireImmediately = true});
}

template <class Ledger>
LedgerFilterCard<Ledger>::~LedgerFilterCard() {
  filter_.cancel();
}

template <class Ledger>
Gtk::Button& LedgerFilterCard<Ledger>::clearFromButton() {
  return *clearFrom_;
}

template <class Ledger>
Gtk::Button& LedgerFilterCard<Ledger>::clearToButton() {
  return *clearTo_;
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
  showStudent(student);
  const std::optional<std::string> id = student ? std::optional(student->id) : std::nullopt;
  replace(filter().copyWith({.studentId = [id] { return id; }}));
}

template <class Ledger>
void LedgerFilterCard<Ledger>::reset() {
  showStudent(std::nullopt);
  replace(Filter());
}

template <class Ledger>
void LedgerFilterCard<Ledger>::showStudent(const std::optional<StudentModel>& student) {
  selectedStudent_ = student;
  Gtk::Entry& entry = student_.entry();
  entry.set_text(student ? student->fullName() : "");
  setEntryIcon(entry, student ? "edit-clear-symbolic" : "system-search-symbolic",
               student ? "Очистить" : "Выбрать студента");
}

template <class Ledger>
void LedgerFilterCard<Ledger>::showDay(FormField& field, AppIconButton& clear, const std::optional<dates::Instant>& day) {
  field.entry().set_text(day ? DateTimeFormatter::rusDateOnly(*day) : "");
  clear.set_visible(day.has_value());
}

template <class Ledger>
void LedgerFilterCard<Ledger>::openingDay(DatePicker& picker, const std::optional<dates::Instant>& day) {
  // Up to today, as of the filter's last change.
  picker.setRange(kFirstDay, year_month_day{floor<days>(localNow())});
  picker.setOpeningValue(day ? dates::toLocal(*day) : localNow());
}

template <class Ledger>
void LedgerFilterCard<Ledger>::openPicker() {
  if (picker_.shown()) return;
  SelectStudent::show(picker_, container_, {.selectedStudent = selectedStudent_, .showBalances = false},
                      [this](const StudentModel& picked) { chooseStudent(picked); });
}

template class LedgerFilterCard<MoneyLedger>;
template class LedgerFilterCard<BonusLedger>;

}  // namespace klemvora
