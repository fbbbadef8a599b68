/*
 * Sells a ticket to the chosen students through a sheet whose controls mirror a sale draft. Typed
 * text, picked days, students and a template all go into the draft, and showDraft writes the draft
 * back into the controls with filling_ set, so that their handlers do not answer. Saving checks
 * the draft, hands its form to the tickets controller and tells the result in a toast. Until a
 * student is chosen the fields stay insensitive. Work that may end after the sheet is gone holds a
 * token of life_.
 */
#include "features/tickets/presentation/widgets/ticket_create_form.h"

#include <chrono>
#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_expressive_list_tile.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "features/students/presentation/widgets/select_student.h"
#include "features/ticket_templates/presentation/controllers/ticket_templates_controller.h"
#include "features/tickets/presentation/controllers/tickets_controller.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

using namespace std::chrono;

// The earliest day both calendars offer: showDraft hands it to the start and the end field as the
// first day of their range.
constexpr year_month_day kFirstDay = 2020y / January / 1;
// The row of the combo box that stands for no template.
constexpr const char* kNoTemplateId = "none";

// The system clock may tick finer than microseconds, and chrono does not drop digits implicitly,
// so the cast cuts them off.
dates::Instant now() { return time_point_cast<microseconds>(system_clock::now()); }

// Converts to local time before cutting to the day; cutting first could give the wrong date near
// midnight. The floor goes back to the day's start, so 23:30 on 5 March stays 5 March.
year_month_day localDay(dates::Instant instant) { return year_month_day{floor<days>(dates::toLocal(instant))}; }

// Holds a note to five lines and ends it in dots. GTK heeds the line limit only on a label that
// both wraps and ellipsizes, so these settings belong together.
void styleNote(Gtk::Label& note) {
  note.set_xalign(0);
  note.set_line_wrap(true);
  note.set_lines(5);
  note.set_ellipsize(Pango::ELLIPSIZE_END);
  note.get_style_context()->add_class("kv-field-label");
}

// A missing balance shows a dash while a balance of 0 shows "0", so the two can be told apart. The
// box is managed: the tile that takes it owns it.
Gtk::Widget& balanceLines(const StudentModel& student, bool payer) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto line = [box](const Glib::ustring& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->get_style_context()->add_class("kv-tile-subtitle");
    box->pack_start(*label, false, false);
  };
  if (payer) line("Плательщик");
  line("На счете: " + (student.moneyBalance ? std::to_string(*student.moneyBalance) : std::string("—")));
  line("На бонусном счете: " + (student.bonusBalance ? std::to_string(*student.bonusBalance) : std::string("—")));
  return *box;
}

}  // namespace

// Builds the rows from top to bottom, connects the handlers and fills the controls last, because
// the templates listener and showDraft touch widgets and date fields that have to exist by then.
TicketCreateForm::TicketCreateForm(ProviderContainer& container, std::function<void()> close)
    : FormScaffold("Добавить абонемент"),
      container_(container),
      close_(std::move(close)),
      draft_(now()),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(520, -1);

  studentsCaption_.set_xalign(0);
  studentsCaption_.get_style_context()->add_class("kv-section-heading");
  fields_.pack_start(banner_, false, false);
  fields_.pack_start(studentsCaption_, false, false);
  fields_.pack_start(studentsBox_, false, false);

  auto* chooseBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* plus = Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*plus);
  chooseBox->pack_start(*plus, false, false);
  chooseBox->pack_start(*Gtk::make_managed<Gtk::Label>("Выбрать студентов"), false, false);
  chooseStudents_.add(*chooseBox);
  chooseStudents_.get_style_context()->add_class("kv-tonal");
  // The button holds a box with an icon and a label instead of a plain text label, so its
  // accessible name is set by hand.
  setAccessibleName(chooseStudents_, "Выбрать студентов");
  chooseStudents_.set_halign(Gtk::ALIGN_START);
  chooseStudents_.signal_clicked().connect([this] { chooseStudents(); });
  fields_.pack_start(chooseStudents_, false, false);
  fields_.pack_start(divider_, false, false, 4);

  templateLabel_.set_xalign(0);
  templateLabel_.get_style_context()->add_class("kv-field-label");
  templateLabel_.set_mnemonic_widget(template_);
  // A button that names its choice on the bus: a combo box's focus sits on
  // an inner button that the bus does not show, so a screen reader heard
  // nothing there.
  template_.set_hexpand(true);
  templateError_.set_xalign(0);
  templateError_.get_style_context()->add_class("kv-field-error");
  // Keeps show_all from revealing the empty error line; onTemplates decides when it is visible.
  templateError_.set_no_show_all(true);
  templateHint_.set_xalign(0);
  templateHint_.set_line_wrap(true);
  templateHint_.get_style_context()->add_class("kv-field-label");
  templateColumn_.pack_start(templateLabel_, false, false);
  templateColumn_.pack_start(template_, false, false);
  templateColumn_.pack_start(templateError_, false, false);
  templateColumn_.pack_start(templateHint_, false, false);
  fields_.pack_start(templateColumn_, false, false);
  template_.signalChanged().connect([this] { onTemplateChosen(); });

  name_.entry().set_input_hints(Gtk::INPUT_HINT_UPPERCASE_SENTENCES);
  fields_.pack_start(name_, false, false);
  fields_.pack_start(amount_, false, false);
  styleNote(amountNote_);
  fields_.pack_start(amountNote_, false, false);
  for (FormField* date : {&startEntry_, &endEntry_}) {
    // Enter in a date entry must not press the sheet's default button, which saves.
    date->entry().set_activates_default(false);
    fields_.pack_start(*date, false, false);
  }
  start_ = std::make_unique<TicketDateField>(startEntry_, false);
  end_ = std::make_unique<TicketDateField>(endEntry_, true);
  start_->onChanged = [this](std::optional<year_month_day> day) {
    if (day) draft_.setStartDay(*day);
    showDraft();
    edited();
  };
  // The clear button reports none but leaves the entry's text alone; the text goes when showDraft
  // passes the draft's missing last date back to the field.
  end_->onChanged = [this](std::optional<year_month_day> day) {
    draft_.setLastDay(day);
    showDraft();
    edited();
  };
  fields_.pack_start(price_, false, false);
  fields_.pack_start(paidMoney_, false, false);
  paidMoneyNote_.set_text(
      "Внесенная сумма будет зачислена на внутренний счет студента-плательщика, после чего, будет списана плата за "
      "абонемент");
  styleNote(paidMoneyNote_);
  fields_.pack_start(paidMoneyNote_, false, false);
  fields_.pack_start(bonuses_, false, false);

  struct Text {
    FormField* field;
    std::string TicketSaleDraft::Texts::*text;
  };
  // Ties each entry to its string in the draft by a member pointer, so one handler serves five
  // fields. The handler copies the pair because the array behind the loop ends with it.
  for (const Text& t : {Text{&name_, &TicketSaleDraft::Texts::name},
                        Text{&amount_, &TicketSaleDraft::Texts::totalAmount},
                        Text{&price_, &TicketSaleDraft::Texts::price},
                        Text{&paidMoney_, &TicketSaleDraft::Texts::paidMoney},
                        Text{&bonuses_, &TicketSaleDraft::Texts::paidBonuses}}) {
    if (t.field != &name_) makeNumberField(t.field->entry());
    t.field->entry().signal_changed().connect([this, t] {
      // Text put in by showDraft came from the draft; taking it for typing would write it back and
      // set off the checks.
      if (filling_) return;
      draft_.texts().*(t.text) = t.field->entry().get_text().raw();
      edited();
    });
  }

  // The fields grow the sheet up to 460 pixels and scroll beyond that. There is no sideways
  // scrolling, so they must fit the width.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_propagate_natural_height(true);
  scroller_.set_max_content_height(460);
  if (auto accessible = scroller_.get_accessible()) accessible->set_name("Поля формы");
  fields_.set_margin_end(8);
  scroller_.add(fields_);
  addRow(scroller_);
  scroller_.show_all();

  cancel_.signal_clicked().connect([this] {
    // While a sale is being stored the sheet stays up; without a parent it is already off the
    // screen and there is nothing to close.
    if (!saving_ && get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });

  // Firing at once shows the present state of the templates without waiting for a change, so
  // onTemplates has to be ready to run from here.
  templatesSubscription_ = container_.listen(
      activeTicketTemplatesProvider,
      [this](const AsyncValue<std::vector<TicketTemplateModel>>& value) { onTemplates(value); },
      {.fireImmediately = true});
  rebuildStudents();
  showDraft();
  updateSensitivity();
}

// Ends the tokens and the listener while the members still exist, so that a late picker answer, a
// delayed removal or new templates do not reach a form that is going away.
TicketCreateForm::~TicketCreateForm() {
  life_.reset();
  templatesSubscription_.cancel();
}

TicketCreateForm& TicketCreateForm::show(DialogHandle& handle, ProviderContainer& container) {
  // The closure refers to the handle, so the handle has to outlive the form.
  auto form = std::make_unique<TicketCreateForm>(container, [&handle] { handle.close(); });
  // Taken before the move: the options below need the form, and the unique pointer may already be
  // empty when they are evaluated.
  TicketCreateForm* built = form.get();
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(form),
                     {.title = built->title(),
                      .placement = DialogPlacement::bottom,
                      // A stray click outside loses nothing typed.
                      .dismissal = {.onEscape = true},
                      .initialFocus = &built->chooseStudents_,
                      .defaultWidget = &built->save_});
}

void TicketCreateForm::chooseStudents() {
  if (picker_.shown()) return;
  // The picker starts from the draft's students and its answer replaces the whole list instead of
  // adding to it.
  SelectMultipleStudents::show(picker_, container_, {.initialStudents = draft_.students(), .showBalances = true},
                               [this, alive = life_.token()](std::vector<StudentModel> picked) {
                                 if (alive) setStudents(std::move(picked));
                               });
}

// The draft changes first because the other steps read it. The tiles are rebuilt before
// updateSensitivity, which walks the new bin buttons.
void TicketCreateForm::setStudents(std::vector<StudentModel> students) {
  draft_.setStudents(std::move(students));
  rebuildStudents();
  showDraft();
  updateSensitivity();
  edited();
}

void TicketCreateForm::rebuildStudents() {
  for (Gtk::Widget* child : studentsBox_.get_children()) studentsBox_.remove(*child);
  // The managed tiles may be freed once they leave the box, so the plain pointers to them are
  // dropped at the same time.
  studentTiles_.clear();
  removeButtons_.clear();
  const auto& students = draft_.students();
  for (std::size_t i = 0; i < students.size(); ++i) {
    auto* remove = Gtk::make_managed<AppIconButton>("user-trash-symbolic", "Убрать " + students[i].fullName());
    remove->set_valign(Gtk::ALIGN_CENTER);
    // The index fits the draft while these tiles stand, since setStudents rebuilds them. With A, B
    // and C, the bin of B holds 1 and leaves A and C; C then gets a new button holding 1.
    remove->signal_clicked().connect([this, i] {
      // Later: the button is a child of the tile being replaced.
      runSoon(life_.token(), [this, i] {
        // A save may have begun since the press, and the list may have become shorter, so both are
        // checked at this point.
        if (saving_) return;
        std::vector<StudentModel> rest = draft_.students();
        if (i >= rest.size()) return;
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        setStudents(std::move(rest));
        // The pressed button went away with its tile, so the focus moves to a button that stays.
        chooseStudents_.grab_focus();
      });
    });
    auto* tile = Gtk::make_managed<AppExpressiveListTile>(
        AppExpressiveListTile::Params{.title = students[i].fullName(),
                                      .subtitleContent = &balanceLines(students[i], i == 0),
                                      .trailing = remove,
                                      .isFirst = i == 0,
                                      .isLast = i + 1 == students.size()});
    studentsBox_.pack_start(*tile, false, false);
    studentTiles_.push_back(tile);
    removeButtons_.push_back(remove);
  }
  studentsBox_.show_all();
  banner_.set_visible(students.empty());
  studentsCaption_.set_visible(!students.empty());
  // Set after the form's first show_all, which would otherwise have skipped the banner with
  // whatever is inside it. From here on a show_all cannot undo the visibility chosen above.
  banner_.set_no_show_all(true);
  studentsCaption_.set_no_show_all(true);
}

// A reload that still carries its old value keeps the rows but counts as not loaded, so the box is
// insensitive until the reload ends. An error empties the list.
void TicketCreateForm::onTemplates(const AsyncValue<std::vector<TicketTemplateModel>>& value) {
  templatesLoaded_ = value.hasValue() && !value.hasError() && !value.isLoading();
  templates_ = value.hasValue() && !value.hasError() ? value.value() : std::vector<TicketTemplateModel>{};
  filling_ = true;
  template_.clear();
  template_.append(kNoTemplateId, "Шаблон не выбран");
  for (const TicketTemplateModel& t : templates_) {
    template_.append(t.id, t.name + " (" + std::to_string(t.price) + " ₽)");
  }
  const auto& chosen = draft_.chosenTemplate();
  // The rows are new but the choice lives in the draft, so it is selected again from there, still
  // under filling_.
  template_.setActiveId(chosen ? chosen->id : kNoTemplateId);
  filling_ = false;
  // A retry after an error counts as loading, so the error text is hidden while it runs.
  const bool failed = value.hasError() && !value.isLoading();
  templateError_.set_text(failed ? "Не удалось загрузить шаблоны" : "");
  templateError_.set_visible(failed);
  const bool loading = !value.hasValue() && !value.hasError();
  templateHint_.set_text(loading || !templates_.empty() ? "Выберите для автоматического заполнения формы по шаблону"
                                                        : "Нет доступных шаблонов");
  updateSensitivity();
}

void TicketCreateForm::onTemplateChosen() {
  if (filling_ || !templatesLoaded_ || !draft_.hasStudents()) return;
  const std::string id = template_.activeId();
  // The row for no template matches none of the templates, so this stays empty and clears the
  // draft's template.
  std::optional<TicketTemplateModel> chosen;
  for (const TicketTemplateModel& t : templates_) {
    if (t.id == id) chosen = t;
  }
  draft_.setTemplate(std::move(chosen));
  showDraft();
  edited();
}

// The flag is a plain bool, not a counter: the end of this method clears it, so do not call this
// from inside another filling.
void TicketCreateForm::showDraft() {
  filling_ = true;
  const auto& texts = draft_.texts();
  const auto put = [](FormField& field, const std::string& text) {
    // Setting equal text again would move the cursor of the entry being typed in.
    if (field.entry().get_text().raw() != text) field.entry().set_text(text);
  };
  put(name_, texts.name);
  put(amount_, texts.totalAmount);
  put(price_, texts.price);
  put(paidMoney_, texts.paidMoney);
  put(bonuses_, texts.paidBonuses);
  const year_month_day today = localDay(now());
  start_->show(localDay(draft_.startDate()), today, kFirstDay);
  // Without a last date the entry is empty and its calendar opens on today.
  end_->show(draft_.lastDate() ? std::optional(localDay(*draft_.lastDate())) : std::nullopt, today, kFirstDay);
  const auto& chosen = draft_.chosenTemplate();
  if (template_.activeId() != (chosen ? chosen->id : kNoTemplateId)) {
    template_.setActiveId(chosen ? chosen->id : kNoTemplateId);
  }
  filling_ = false;
}

// The one place that decides what can be used, from the students, the templates and saving_. Call
// it after any of them changes.
void TicketCreateForm::updateSensitivity() {
  const bool students = draft_.hasStudents();
  const bool open = students && !saving_;
  template_.set_sensitive(open && templatesLoaded_);
  for (FormField* field : {&name_, &amount_, &startEntry_, &endEntry_, &price_, &paidMoney_}) {
    field->set_sensitive(open);
  }
  bonuses_.set_sensitive(open && draft_.bonusesEnabled());
  chooseStudents_.set_sensitive(!saving_);
  for (Gtk::Button* remove : removeButtons_) remove->set_sensitive(!saving_);
  cancel_.set_sensitive(!saving_);
  save_.set_sensitive(students && !saving_);
}

void TicketCreateForm::edited() {
  if (validating_) validate();
}

// Each field gets its result, also when it has no error, so that a corrected field loses its old
// message.
bool TicketCreateForm::validate() {
  const TicketSaleDraft::Errors errors = draft_.validate();
  name_.setError(errors.name);
  amount_.setError(errors.totalAmount);
  startEntry_.setError(errors.startDate);
  endEntry_.setError(errors.lastDate);
  price_.setError(errors.price);
  paidMoney_.setError(errors.paidMoney);
  bonuses_.setError(errors.paidBonuses);
  return !errors.any();
}

// The flag is set before updateSensitivity, which reads it.
void TicketCreateForm::setSaving(bool saving) {
  saving_ = saving;
  save_.setBusy(saving);
  updateSensitivity();
}

void TicketCreateForm::save() {
  if (saving_ || !draft_.hasStudents()) return;
  // Stays on even when the check below fails, so later edits update the messages at once.
  validating_ = true;
  if (!validate()) return;
  setSaving(true);
  // The toast service outlives the sheet: whatever became of the sheet, the
  // toast tells what became of the sale.
  auto snackBar = container_.read(snackBarServiceProvider);
  // The form may be gone when createTicket returns, so the token is a local taken beforehand.
  const AliveToken alive = life_.token();
  bool stored = false;
  try {
    stored = container_.notifier(ticketsControllerProvider).createTicket(draft_.toForm());
  } catch (const std::exception& error) {
    // An exception ends like a refusal: stored stays false and the failure toast is shown.
    g_warning("selling a ticket failed: %s", error.what());
  }
  if (!stored) {
    snackBar->showError(kTicketCreateFailedToast);
  } else {
    snackBar->showSuccess(kTicketCreatedToast);
  }
  // Past this point members are touched, which needs a living form. After a failure the sheet
  // stays open with its texts, ready for another try.
  if (!alive) return;
  setSaving(false);
  if (stored && get_parent() != nullptr) close_();
}

}  // namespace klemvora
