/*
 * Shows the students list under its filter card and keeps the card's controls and the list's
 * filter in step. A control changed by the user goes to updateFilter, the search text after a
 * pause and the gender and debtor controls at once; the list's state then comes back through
 * onListState, which sets the controls from it. The applying_ flag breaks that circle: while it is
 * set, the control handlers return without touching the filter. The controls must be filled before
 * the screen listens to the state, because the first call comes during construction.
 */
#include "features/students/presentation/screens/students_screen.h"

#include <utility>

#include "app/routing/app_router.h"
#include "app/routing/pushed_pages.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/filter_card.h"
#include "features/students/domain/student_gender.h"
#include "features/students/presentation/widgets/student_detail_view.h"
#include "features/students/presentation/widgets/student_form_dialog.h"

namespace klemvora {

StudentsScreen::StudentsScreen(ScreenContext context, std::optional<std::string> studentId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      listDetail_(context.container, context.container.read(pushedPagesProvider),
                  ListDetail::Config{
                      .list = &studentsPaginationProvider,
                      .selection = &selectedStudentIdProvider,
                      .idOf = [](const StudentModel& student) { return student.id; },
                      .titleOf = [](const StudentModel& student) { return Glib::ustring(student.fullName()); },
                      .makeDetail = [context](const std::string& id, ListDetailContext list) -> Gtk::Widget& {
                        // The detail view is managed, so the container it is put into owns it; the
                        // context is captured by value because this factory runs after the
                        // constructor's parameter is gone.
                        return *Gtk::make_managed<StudentDetailView>(context, id, std::move(list));
                      },
                      .placeholder = "Выберите студента, чтобы увидеть детали",
                      .emptyText = "Студенты не найдены",
                      .detailTitle = "Студент",
                      .routeRecordId = std::move(studentId)}) {
  get_style_context()->add_class("kv-page");
  if (auto accessible = get_accessible()) accessible->set_name("Студенты");
  // Packed before buildFilter adds the filter card to the same box, which puts the bar above the
  // card.
  listDetail_.listTop().pack_start(appBar_, false, false);
  buildFilter();

  add_.add(iconWithText("list-add-symbolic", "Добавить студента"));
  add_.get_style_context()->add_class("kv-filled-button");
  add_.get_style_context()->add_class("kv-fab");
  add_.set_halign(Gtk::ALIGN_END);
  add_.set_valign(Gtk::ALIGN_END);
  add_.set_margin_end(16);
  add_.set_margin_bottom(16);
  if (auto accessible = add_.get_accessible()) accessible->set_name("Добавить студента");
  add_.signal_clicked().connect([this] { showStudentForm(); });
  // As an overlay child with end alignment and 16 pixel margins, the button floats over the list's
  // corner and takes no room from the rows.
  listDetail_.listOverlay().add_overlay(add_);

  pack_start(listDetail_, true, true);
  show_all();
  // Comes last because fireImmediately runs onListState right here, and that selects a gender
  // entry which buildFilter must already have appended.
  state_ = context_.container.listen(studentsPaginationProvider,
                                     [this](const StudentsState& state) { onListState(state); },
                                     {.fireImmediately = true});
}

StudentsScreen::~StudentsScreen() {
  // The waiting timer's lambda holds a bare this, so it must not fire once the screen is gone.
  searchPause_.disconnect();
  state_.cancel();
}

void StudentsScreen::buildFilter() {
  filter_.addRow(fieldCaption("Имя или фамилия"));
  setEntryIcon(search_, "system-search-symbolic", "Поиск", Gtk::ENTRY_ICON_PRIMARY);
  if (auto accessible = search_.get_accessible()) {
    accessible->set_name("Имя или фамилия");
    accessible->set_description("Введите часть имени или фамилии");
  }
  search_.signal_changed().connect([this] { onSearchChanged(); });
  filter_.addRow(search_);
  filter_.addRow(fieldCaption("Введите часть имени или фамилии"));

  filter_.addRow(fieldCaption("Пол"));
  gender_.append("any", "Любой");
  for (const StudentGender gender : StudentGender::values()) {
    // The entry's id is the gender's number in decimal. onListState builds its id the same way, so
    // the two forms must stay alike or the state would select no entry.
    gender_.append(std::to_string(gender.value()), Glib::ustring(std::string(gender.label())));
  }
  gender_.setActiveId("any");
  gender_.signalChanged().connect([this] {
    if (applying_) return;
    const std::string id = gender_.activeId();
    std::optional<std::int64_t> gender;
    // "any" and an empty id leave the optional empty, which takes the gender condition off the
    // filter; an id of "1" becomes the number 1.
    if (!id.empty() && id != "any") gender = std::stoll(id);
    listDetail_.list().updateFilter([gender](const StudentFilter& filter) {
      return filter.copyWith({.gender = FilterValue<std::optional<std::int64_t>>{gender}});
    });
  });
  filter_.addRow(gender_);

  debtors_.set_valign(Gtk::ALIGN_CENTER);
  if (auto accessible = debtors_.get_accessible()) {
    accessible->set_name("Только должники");
    accessible->set_description("На счёте меньше 0");
  }
  // The property changes on set_active as well as on a click, hence the applying_ check inside.
  debtors_.property_active().signal_changed().connect([this] {
    if (applying_) return;
    const bool only = debtors_.get_active();
    listDetail_.list().updateFilter(
        [only](const StudentFilter& filter) { return filter.copyWith({.onlyDebtors = only}); });
  });
  auto* debtorsRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* debtorsTexts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  debtorsTexts->pack_start(*Gtk::make_managed<Gtk::Label>("Только должники", 0.0f, 0.5f), false, false);
  debtorsTexts->pack_start(fieldCaption("На счёте меньше 0"), false, false);
  debtorsRow->pack_start(*debtorsTexts, true, true);
  debtorsRow->pack_end(debtors_, false, false);
  filter_.addRow(*debtorsRow, 4);

  filter_.signalReset().connect([this] { resetFilters(); });
  listDetail_.listTop().pack_start(filter_, false, false);
}

void StudentsScreen::onSearchChanged() {
  if (applying_) return;
  // Each change drops the waiting search and starts the pause again: "Ив" followed by "Ива" 200 ms
  // later gives one search, for "Ива", 500 ms after the first change.
  searchPause_.disconnect();
  // The text as it was at this change, untrimmed.
  const std::string text = search_.get_text().raw();
  searchPause_ = Glib::signal_timeout().connect(
      [this, text] {
        listDetail_.list().updateFilter(
            [text](const StudentFilter& filter) { return filter.copyWith({.searchQuery = text}); });
        // False ends the timer after one run.
        return false;
      },
      kSearchPauseMs);
}

// Copies the filter into the controls. The search field is the exception: it may be emptied here,
// but a non-empty query is not written back into it.
void StudentsScreen::onListState(const StudentsState& state) {
  applying_ = true;
  // A list started again with the default filter (another database) empties
  // the field, but never while typed text waits for its pause: that text is
  // about to become the filter.
  if (state.filter.searchQuery.empty() && !search_.get_text().empty() && !searchPause_.connected()) {
    search_.set_text("");
  }
  // A filter without a gender maps to the "any" entry, the reverse of what the gender handler
  // does.
  const std::string genderId = state.filter.gender ? std::to_string(*state.filter.gender) : "any";
  if (gender_.activeId() != genderId) gender_.setActiveId(genderId);
  if (debtors_.get_active() != state.filter.onlyDebtors) debtors_.set_active(state.filter.onlyDebtors);
  applying_ = false;
}

void StudentsScreen::resetFilters() {
  // Without this a search still waiting would put its old text back into the filter up to 300 ms
  // after the reset.
  searchPause_.disconnect();
  // Emptying the field emits its change signal, which would otherwise start a new pause and a
  // second filter update.
  applying_ = true;
  search_.set_text("");
  applying_ = false;
  // The gender and debtor controls are not touched here; onListState sets them from the default
  // filter.
  listDetail_.list().updateFilter([](const StudentFilter&) { return kDefaultStudentFilter; });
}

void StudentsScreen::showStudentForm() { StudentFormDialog::show(dialog_, context_, std::nullopt); }

}  // namespace klemvora
