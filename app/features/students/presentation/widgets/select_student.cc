/*
 * Builds two student pickers, for one student and for several, on a shared base with the search
 * field, the state line and the rows. Typing goes through the subclass's searchFor to the search
 * controller; the new state returns through a listener that queues rebuild, which has the
 * subclass's fill lay out the rows. Chosen students stand apart from the results and are excluded
 * from new searches. Taps are deferred with later, since acting on them can remove the row they
 * came from. The static show methods place a picker in the caller's DialogHandle and close it
 * before reporting a choice.
 */
#include "features/students/presentation/widgets/select_student.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

constexpr const char* kSearchFailed = "Не удалось получить данные";
constexpr const char* kNobodyFound = "Студенты не найдены";

// "На счете: -1500" (in the error colour below zero) and "На бонусном
// счете: 20", each only when the student carries that balance.
Gtk::Widget* balanceLines(const StudentModel& student) {
  // A null result means no subtitle. The test is for a missing balance, not for zero: a balance of
  // 0 still gets its line.
  if (!student.moneyBalance && !student.bonusBalance) return nullptr;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  if (student.moneyBalance) {
    auto* money = Gtk::make_managed<Gtk::Label>("На счете: " + std::to_string(*student.moneyBalance));
    money->set_xalign(0);
    money->get_style_context()->add_class("kv-tile-subtitle");
    if (*student.moneyBalance < 0) money->get_style_context()->add_class("kv-error-text");
    box->pack_start(*money, false, false);
  }
  if (student.bonusBalance) {
    auto* bonus = Gtk::make_managed<Gtk::Label>("На бонусном счете: " + std::to_string(*student.bonusBalance));
    bonus->set_xalign(0);
    bonus->get_style_context()->add_class("kv-tile-subtitle");
    box->pack_start(*bonus, false, false);
  }
  return box;
}

// The options point at the picker's own search field, so the picker must already be built when
// this is called.
DialogOptions pickerOptions(StudentPickerBase& picker, const Glib::ustring& title) {
  return {.title = title,
          .placement = DialogPlacement::bottom,
          .dismissal = {.onEscape = true, .onClickOutside = true},
          .initialFocus = &picker.searchField()};
}

}  // namespace

// ------------------------------------------------------------ StudentPickerBase

StudentPickerBase::StudentPickerBase(ProviderContainer& container, const Glib::ustring& title, bool showBalances)
    : FormScaffold(title), container_(container), showBalances_(showBalances) {
  set_size_request(480, -1);
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.set_icon_tooltip_text("Поиск", Gtk::ENTRY_ICON_PRIMARY);
  search_.set_placeholder_text("Имя или фамилия");
  if (auto accessible = search_.get_accessible()) {
    accessible->set_name("Имя или фамилия");
    accessible->set_description("Начните вводить имя или фамилию");
  }
  search_.signal_changed().connect([this] {
    const bool hasText = !search_.get_text().empty();
    if (hasText) {
      search_.set_icon_from_icon_name("edit-clear-symbolic", Gtk::ENTRY_ICON_SECONDARY);
      search_.set_icon_tooltip_text("Очистить", Gtk::ENTRY_ICON_SECONDARY);
    } else {
      search_.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
    }
    // Runs for every change, also when the text becomes empty; what to exclude from the search is
    // up to the subclass.
    searchFor(search_.get_text().raw());
  });
  search_.signal_icon_release().connect([this](Gtk::EntryIconPosition position, const GdkEventButton*) {
    if (position != Gtk::ENTRY_ICON_SECONDARY) return;
    // Emptying the field already runs the change handler above, and so searchFor with an empty
    // text; clear then comes last and settles the controller's state.
    search_.set_text("");
    search().clear();
  });
  FormScaffold::addRow(search_);
  auto* hint = Gtk::make_managed<Gtk::Label>("Начните вводить имя или фамилию", 0.0f, 0.5f);
  hint->get_style_context()->add_class("kv-field-label");
  FormScaffold::addRow(*hint);
  // The state line stands where the results do: under the chosen rows,
  // over the results kept while a newer search loads.
  spinner_.set_size_request(20, 20);
  spinner_.set_margin_top(8);
  spinner_.set_margin_bottom(8);
  // Keeps the show_all below from revealing the spinner and the state line; rebuild and
  // setStateText decide when they are visible.
  spinner_.set_no_show_all(true);
  stateLabel_.set_no_show_all(true);
  stateLabel_.set_justify(Gtk::JUSTIFY_CENTER);
  stateLabel_.set_margin_top(8);
  stateLabel_.set_margin_bottom(8);
  list_.pack_start(chosenBox_, false, false);
  list_.pack_start(spinner_, false, false);
  list_.pack_start(stateLabel_, false, false);
  list_.pack_start(resultsBox_, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The list takes its natural height up to 360 pixels and scrolls beyond that.
  scroller_.set_propagate_natural_height(true);
  scroller_.set_max_content_height(360);
  scroller_.set_can_focus(false);
  if (auto accessible = scroller_.get_accessible()) accessible->set_name("Результаты поиска");
  scroller_.add(list_);
  FormScaffold::addRow(scroller_);
  show_all();
  // Several state changes in a row, say loading and then results, lead to one rebuild, which reads
  // the state as it is by then. There is no immediate first call, because fill belongs to a
  // subclass not yet constructed here; each subclass's constructor runs the first rebuild itself.
  state_ = container_.listen(studentsSearchControllerProvider, [this](const StudentsSearchState&) {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    runSoon(life_.token(), [this] {
      // Cleared before the rebuild, so that a change arriving during it can queue another one.
      rebuildPending_ = false;
      rebuild();
    });
  });
}

StudentPickerBase::~StudentPickerBase() {
  // Ends the tokens handed to queued calls before the members those calls use are destroyed.
  life_.reset();
  state_.cancel();
}

Glib::ustring StudentPickerBase::stateText() const {
  return stateLabel_.get_visible() ? stateLabel_.get_text() : Glib::ustring();
}

void StudentPickerBase::rebuild() {
  // The rows are built anew whenever the search answers, maybe while the
  // keyboard is on one of them: the focus stays with that student's new row
  // or, when the student is no longer listed, goes back to the search field,
  // so the next arrow key goes on through the rows as shown, not from
  // nowhere.
  std::optional<std::string> focusedId;
  // A picker not yet in a window has itself or its topmost parent as toplevel, so the cast fails
  // and no focus is carried over, as in the first rebuild from a constructor.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window != nullptr && window->get_focus() != nullptr) {
    Gtk::Widget* focus = window->get_focus();
    // Has to be found before fill, which removes the old tiles. The focus may sit on a tile or on
    // a widget inside it.
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
      if (focus == tiles_[i] || focus->is_ancestor(*tiles_[i])) focusedId = tileIds_[i];
    }
  }
  const StudentsSearchState& state = search().state();
  spinner_.set_visible(state.isLoading);
  if (state.isLoading) spinner_.start();
  // Wipes the message of the previous state; fill sets a new one just in the cases that need it.
  setStateText("", false);
  fill(state);
  if (!focusedId) return;
  const auto found = std::find(tileIds_.begin(), tileIds_.end(), *focusedId);
  if (found != tileIds_.end()) {
    AppExpressiveListTile* tile = tiles_[static_cast<std::size_t>(found - tileIds_.begin())];
    // fill may have focused this tile already, as SelectMultipleStudents does after a toggle.
    if (!tile->has_focus()) tile->grab_focus();
  } else {
    // Without selecting the text, which the next key would replace.
    search_.grab_focus_without_selecting();
  }
}

// The tiles are managed widgets, so removing one from its box can destroy it. Both lists are
// emptied here to leave no pointer to a removed tile.
void StudentPickerBase::clearRows() {
  for (AppExpressiveListTile* tile : tiles_) {
    if (Gtk::Container* box = tile->get_parent()) box->remove(*tile);
  }
  tiles_.clear();
  tileIds_.clear();
}

// Adds a tile to the chosen rows or to the results. tiles_ and tileIds_ grow together, so one
// index means the same student in both; rebuild relies on that to move the focus.
AppExpressiveListTile& StudentPickerBase::addRow(const StudentModel& student, bool chosen, std::function<void()> tap,
                                                 Gtk::Widget* trailing) {
  auto* tile = Gtk::make_managed<AppExpressiveListTile>(AppExpressiveListTile::Params{
      .title = student.fullName(),
      .subtitleContent = showBalances_ ? balanceLines(student) : nullptr,
      .trailing = trailing,
      .onTap = std::move(tap),
      .selected = chosen});
  Gtk::Box& box = chosen ? chosenBox_ : resultsBox_;
  box.pack_start(*tile, false, false);
  tile->show_all();
  tiles_.push_back(tile);
  tileIds_.push_back(student.id);
  // The chosen rows make one group and the results another, the state line
  // between them.
  const std::vector<Gtk::Widget*> group = box.get_children();
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (auto* row = dynamic_cast<AppExpressiveListTile*>(group[i])) {
      // The whole group is marked again on each addition, because the row that was last no longer
      // is. A single row is both first and last; once a second one joins, the first row keeps its
      // first mark and loses the last one.
      row->setGroupPosition(i == 0, i + 1 == group.size());
    }
  }
  return *tile;
}

void StudentPickerBase::setStateText(const Glib::ustring& text, bool muted) {
  stateLabel_.set_text(text);
  stateLabel_.set_visible(!text.empty());
  // Both classes are taken off first, so an error followed by a muted message does not keep the
  // error colour.
  auto style = stateLabel_.get_style_context();
  style->remove_class("kv-placeholder");
  style->remove_class("kv-error-text");
  if (!text.empty()) style->add_class(muted ? "kv-placeholder" : "kv-error-text");
}

// ---------------------------------------------------------------- SelectStudent

SelectStudent::SelectStudent(ProviderContainer& container, Options options,
                             std::function<void(const StudentModel&)> picked)
    : StudentPickerBase(container, "Выберите студента", options.showBalances),
      options_(std::move(options)),
      picked_(std::move(picked)) {
  cancel_ = &addAction("Отмена", ActionStyle::text);
  // Starts empty: nothing shows until the user types.
  search().clear();
  // Lays out the chosen row at once; fill can be called here because the base part is complete.
  rebuild();
}

void SelectStudent::searchFor(const std::string& text) {
  std::vector<std::string> excluded;
  // The chosen student has a row of its own, and fill does not filter the results, so leaving out
  // this id would list the student twice.
  if (options_.selectedStudent) excluded.push_back(options_.selectedStudent->id);
  excluded.insert(excluded.end(), options_.excludedStudentIds.begin(), options_.excludedStudentIds.end());
  search().search(text, std::move(excluded), options_.showBalances);
}

void SelectStudent::fill(const StudentsSearchState& state) {
  clearRows();
  if (options_.selectedStudent) {
    // The callbacks carry their own copy of the student, as they run after the state or the rows
    // may have changed.
    const StudentModel chosen = *options_.selectedStudent;
    addRow(chosen, true, [this, chosen] { later(*this, [this, chosen] { picked_(chosen); }); });
  }
  if (!state.isLoading && state.hasError) {
    setStateText(kSearchFailed, false);
  } else if (!state.isLoading && !state.query.empty() && state.results.empty() && !options_.selectedStudent) {
    setStateText(kNobodyFound, true);
  }
  // Unlike SelectMultipleStudents, this picker shows no results while a search is loading, just
  // the chosen row and the spinner.
  if (state.isLoading) return;
  for (const StudentModel& student : state.results) {
    addRow(student, false, [this, student] { later(*this, [this, student] { picked_(student); }); });
  }
}

SelectStudent& SelectStudent::show(DialogHandle& handle, ProviderContainer& container, Options options,
                                   std::function<void(const StudentModel&)> picked) {
  auto sheet = std::make_unique<SelectStudent>(container, std::move(options),
                                               [&handle, picked = std::move(picked)](const StudentModel& student) {
                                                 // Closing can destroy the sheet and with it this
                                                 // lambda and its captures, so the callback is copied
                                                 // to the stack first. The handle is captured by
                                                 // reference and must outlive the sheet.
                                                 const auto done = picked;
                                                 handle.close();
                                                 if (done) done(student);
                                               });
  // Taken before the move: in the call below, the arguments have no fixed order, and sheet could
  // already be empty when read.
  SelectStudent* built = sheet.get();
  built->cancelButton().signal_clicked().connect([&handle] { handle.close(); });
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(sheet),
                     pickerOptions(*built, "Выберите студента"));
}

// ------------------------------------------------------- SelectMultipleStudents

SelectMultipleStudents::SelectMultipleStudents(ProviderContainer& container, Options options,
                                               std::function<void(std::vector<StudentModel>)> done)
    : StudentPickerBase(container, "Выберите студентов", options.showBalances),
      selected_(std::move(options.initialStudents)),
      finished_(std::move(done)) {
  cancel_ = &addAction("Отмена", ActionStyle::text);
  // The zero is a placeholder; the first fill replaces it with the size of the initial selection.
  done_ = &addAction("Готово (0)", ActionStyle::filled);
  done_->signal_clicked().connect([this] {
    // Takes the selection as it is at the click, so a toggle handled before the deferred call does
    // not alter what is handed over.
    const auto chosen = selected_;
    later(*this, [this, chosen] { finished_(chosen); });
  });
  search().clear();
  rebuild();
}

// New ticks go to the end, so the result keeps the order of ticking: A, B, then A off and on again
// gives B, A.
void SelectMultipleStudents::toggle(const StudentModel& student) {
  const auto found = std::find(selected_.begin(), selected_.end(), student);
  if (found != selected_.end()) {
    selected_.erase(found);
  } else {
    selected_.push_back(student);
  }
  // The row moves between the ticked and the found ones as the list is built
  // again; the focus goes with it, not to nowhere.
  refocus_ = student.id;
  rebuild();
  // Holds for this one rebuild; if it stayed set, each later search answer would pull the focus
  // out of the search field.
  refocus_.reset();
}

void SelectMultipleStudents::searchFor(const std::string& text) {
  std::vector<std::string> excluded;
  for (const StudentModel& student : selected_) excluded.push_back(student.id);
  search().search(text, std::move(excluded), true);
}

void SelectMultipleStudents::fill(const StudentsSearchState& state) {
  clearRows();
  done_->set_label("Готово (" + std::to_string(selected_.size()) + ")");
  // The box shows the tick; the row is the one control a keyboard user
  // meets (Enter or Space ticks it), so the box is left out of the Tab
  // order and the row tells the bus whether it is ticked.
  const auto check = [this](const StudentModel& student, bool ticked) {
    auto* box = Gtk::make_managed<Gtk::CheckButton>();
    box->set_active(ticked);
    box->set_can_focus(false);
    if (auto accessible = box->get_accessible()) accessible->set_name(student.fullName());
    // Connected after set_active, so giving the box its first state does not count as a toggle by
    // the user.
    box->signal_toggled().connect([this, student] { later(*this, [this, student] { toggle(student); }); });
    return box;
  };
  const auto row = [this](const StudentModel& student, bool ticked, Gtk::Widget* box) {
    AppExpressiveListTile& tile =
        addRow(student, ticked, [this, student] { later(*this, [this, student] { toggle(student); }); }, box);
    if (auto accessible = tile.get_accessible()) accessible->set_description(ticked ? "Выбран" : "Не выбран");
    // An empty refocus_ equals no id, so rebuilds that do not come from toggle leave the focus
    // alone here.
    if (refocus_ == student.id) tile.grab_focus();
  };
  // The ticked rows are listed in every state, also while a search loads or after it failed, so
  // the selection stays visible and can be undone.
  for (const StudentModel& student : selected_) row(student, true, check(student, true));
  if (!state.isLoading && state.hasError) {
    setStateText(kSearchFailed, false);
  } else if (!state.isLoading && !state.query.empty() && state.results.empty() && selected_.empty()) {
    setStateText(kNobodyFound, true);
  }
  // The results stay in view while a newer search loads.
  for (const StudentModel& student : state.results) {
    // Ticking does not search again, so the results can still hold a student ticked since that
    // search; without this check the student would appear in both groups.
    if (std::find(selected_.begin(), selected_.end(), student) != selected_.end()) continue;
    row(student, false, check(student, false));
  }
}

SelectMultipleStudents& SelectMultipleStudents::show(DialogHandle& handle, ProviderContainer& container,
                                                     Options options,
                                                     std::function<void(std::vector<StudentModel>)> done) {
  auto sheet = std::make_unique<SelectMultipleStudents>(
      container, std::move(options), [&handle, done = std::move(done)](std::vector<StudentModel> students) {
        // The same order as in SelectStudent::show: copy the callback, close, then report. The
        // list arrives by value and is moved on, so it does not depend on the closed sheet.
        const auto finish = done;
        handle.close();
        if (finish) finish(std::move(students));
      });
  SelectMultipleStudents* built = sheet.get();
  built->cancelButton().signal_clicked().connect([&handle] { handle.close(); });
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(sheet),
                     pickerOptions(*built, "Выберите студентов"));
}

}  // namespace klemvora
