/*
 * Shows the tickets that can be ticked for one class and saves the ticks. The admission controller
 * owns the data: the form listens to its state, onState picks the spinner, the message or the
 * rows, and a user's tick goes to the controller and comes back as a new state. Scrolling near the
 * end asks the controller for a further page. A save sets saving_ before it starts, which keeps
 * the rows in place while the state is loading, and its result may arrive after the form is gone.
 */
#include "features/attendance/presentation/widgets/visitor_check_in_form.h"

#include <glib.h>

#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/text.h"
#include "features/attendance/presentation/controllers/attended_classes_controller.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "platform/describe_error.h"
#include "platform/scheduling.h"

namespace klemvora {
namespace {

// The label is managed, so the container it is packed into owns it. A null style class leaves the
// default look.
Gtk::Label& line(const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_xalign(0.0f);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return *label;
}

}  // namespace

VisitorCheckInForm::VisitorCheckInForm(ProviderContainer& container, ClassModel classModel,
                                       std::function<void()> close)
    : FormScaffold("Отметить посетителей"),
      container_(container),
      class_(std::move(classModel)),
      close_(std::move(close)),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addProgressAction("Сохранить", ActionStyle::filled)) {
  set_size_request(520, -1);
  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  message_.set_line_wrap(true);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.set_valign(Gtk::ALIGN_CENTER);
  rowsBox_.set_margin_end(12);
  list_.pack_start(rowsBox_, false, false);
  moreSpinner_.set_size_request(24, 24);
  moreSpinner_.set_halign(Gtk::ALIGN_CENTER);
  // Keeps show_all from revealing this spinner; showRows alone decides when it is seen.
  moreSpinner_.set_no_show_all(true);
  list_.pack_start(moreSpinner_, false, false, 8);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_can_focus(false);
  setAccessibleName(scroller_, "Абонементы студентов");
  scroller_.add(list_);
  body_.add(spinner_, "loading");
  body_.add(message_, "message");
  body_.add(scroller_, "rows");
  body_.set_size_request(-1, 400);
  // The stack takes the height of the visible page, not of the tallest one, with the 400 set above
  // as the minimum.
  body_.set_vhomogeneous(false);
  addRow(body_);
  show_all();

  cancel_.signal_clicked().connect([this] {
    // close_ acts on the handle, not on this form, so it is called only while the form still has a
    // parent.
    if (get_parent() != nullptr) close_();
  });
  save_.signal_clicked().connect([this] { save(); });
  // Near the end after a scroll, and again when a page makes the list
  // longer (or a short list leaves no room to scroll).
  auto adjustment = scroller_.get_vadjustment();
  scrolled_ = adjustment->signal_value_changed().connect([this] { loadMoreIfNearEnd(); });
  rangeChanged_ = adjustment->signal_changed().connect([this] { loadMoreIfNearEnd(); });

  // Listening comes last because fireImmediately runs onState at once: the widgets must be in
  // place by then, and a later show_all would bring back the buttons that onState hides.
  state_ = container_.listen(
      admissionControllerProvider(class_.id),
      [this](const AsyncValue<AdmissionsState>& value) { onState(value); }, {.fireImmediately = true});
}

VisitorCheckInForm::~VisitorCheckInForm() {
  // Ends the tokens given out by save(), so a late result no longer touches the form. The scroll
  // signals and the state are cut off next, before the members they use are destroyed.
  life_.reset();
  scrolled_.disconnect();
  rangeChanged_.disconnect();
  state_.cancel();
}

VisitorCheckInForm& VisitorCheckInForm::show(DialogHandle& handle, ProviderContainer& container,
                                             ClassModel classModel) {
  auto sheet = std::make_unique<VisitorCheckInForm>(container, std::move(classModel), [&handle] { handle.close(); });
  // Taken before the move below, since the dialog's options need save_ when `sheet` may already be
  // empty.
  VisitorCheckInForm* built = sheet.get();
  // Enter on a ticked row saves, as Enter in any other sheet presses its
  // main action.
  return handle.show(container.read(rootNavigatorKeyProvider)->overlay, std::move(sheet),
                     {.title = "Отметить посетителей",
                      .placement = DialogPlacement::bottom,
                      .dismissal = {.onEscape = true, .onClickOutside = true},
                      .defaultWidget = &built->save_});
}

void VisitorCheckInForm::showForClass(DialogHandle& handle, ProviderContainer& container, const std::string& classId) {
  // The read finishes later, so `handle` and `container` must live until then. A failed read is
  // logged and opens nothing.
  container.future(classStreamProvider(classId)).then([&handle, &container](const Result<std::optional<ClassModel>>& r) {
    if (!r.ok()) {
      g_warning("reading the class to check in failed: %s", describeError(r.error()).c_str());
      return;
    }
    if (r.value()) show(handle, container, *r.value());
  });
}

AdmissionController& VisitorCheckInForm::controller() {
  return container_.notifier(admissionControllerProvider(class_.id));
}

Glib::ustring VisitorCheckInForm::stateText() const {
  return body_.get_visible_child_name() == "message" ? message_.get_text() : Glib::ustring();
}

void VisitorCheckInForm::onState(const AsyncValue<AdmissionsState>& value) {
  // A value that is still loading counts as loading, not as rows. The value is tested before the
  // error, so a settled state carrying both would show its rows.
  if (value.hasValue() && !value.isLoading()) {
    showRows(value.value());
    return;
  }
  if (value.hasError() && !value.isLoading()) {
    message_.set_text("Ошибка базы данных");
    message_.get_style_context()->add_class("kv-error-text");
    body_.set_visible_child("message");
    // Stops loadMoreIfNearEnd from asking for pages while the error is shown.
    hasRows_ = false;
    cancel_.set_visible(false);
    save_.set_visible(false);
    return;
  }
  // Loading: a save keeps its rows on show, insensitive, under the busy
  // button; the first page shows the spinner alone.
  if (saving_) return;
  spinner_.start();
  body_.set_visible_child("loading");
  cancel_.set_visible(false);
  save_.set_visible(false);
}

void VisitorCheckInForm::showRows(const AdmissionsState& state) {
  spinner_.stop();
  cancel_.set_visible(true);
  save_.set_visible(true);
  const auto& items = state.items();
  if (items.empty()) {
    message_.set_text("Нет активных абонементов на эту дату");
    // The error and the empty list share one label, so the error colour must be taken off here.
    message_.get_style_context()->remove_class("kv-error-text");
    body_.set_visible_child("message");
  } else {
    body_.set_visible_child("rows");
  }
  // The rows already shown stay when the items continue them (a further
  // page, a tick): only new rows are built, every row's marks are updated.
  bool continues = rows_.size() <= items.size();
  // With 50 rows shown and 100 items whose first 50 have the same ids, the loop passes and items
  // 50 to 99 are added below. With 49 items, or one id changed, all rows are rebuilt.
  for (std::size_t i = 0; continues && i < rows_.size(); ++i) {
    continues = rows_[i].studentId == items[i].studentId && rows_[i].ticketId == items[i].ticketId;
  }
  if (!continues) {
    for (Row& row : rows_) {
      rowsBox_.remove(*row.check);
      delete row.check;
    }
    // The entries point to the widgets just deleted, so they must go before new rows are added.
    rows_.clear();
  }
  for (std::size_t i = rows_.size(); i < items.size(); ++i) addCheckRow(items[i]);
  // set_active emits `toggled` at once; without the flag, showing a state would send its ticks
  // back to the controller as if the user had made them.
  applying_ = true;
  for (std::size_t i = 0; i < rows_.size(); ++i) updateRow(rows_[i], items[i], state);
  applying_ = false;
  moreSpinner_.set_visible(state.isLoadingMore());
  if (state.isLoadingMore()) {
    moreSpinner_.start();
  } else {
    moreSpinner_.stop();
  }
  hasRows_ = true;
  // Passes the current flag on purpose: the selections may have changed, and this call works out
  // again whether the save button can be pressed.
  setSaving(saving_);
}

// Name, ticket and validity are written once here, while updateRow renews the visits line, so the
// first three change only when the row is rebuilt.
void VisitorCheckInForm::addCheckRow(const AdmissionModel& item) {
  Row row;
  row.studentId = item.studentId;
  row.ticketId = item.ticketId;
  row.check = Gtk::manage(new Gtk::CheckButton());
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_margin_start(8);
  row.title = &line("kv-check-title");
  row.title->set_text(item.fullName());
  row.ticket = &line("kv-field-label");
  row.ticket->set_text("Абонемент: " + item.ticketName);
  row.validity = &line("kv-field-label");
  setShownText(*row.validity, "Действителен с " + item.ticketStartDateRu() + " по " + item.ticketLastDateRu());
  row.visits = &line("kv-field-label");
  texts->pack_start(*row.title, false, false);
  texts->pack_start(*row.ticket, false, false);
  texts->pack_start(*row.validity, false, false);
  texts->pack_start(*row.visits, false, false);
  row.check->add(*texts);
  row.check->get_style_context()->add_class("kv-check-row");
  // Two rows of one student differ by the ticket only.
  setAccessibleName(*row.check, item.fullName() + ", " + item.ticketName);
  // The ids are captured by value because `row` is a local that is copied into rows_, where it can
  // move as the vector grows.
  row.check->signal_toggled().connect([this, check = row.check, studentId = item.studentId,
                                       ticketId = item.ticketId] {
    if (applying_) return;
    controller().toggleSelection(studentId, ticketId, check->get_active());
  });
  rowsBox_.pack_start(*row.check, false, false);
  // The constructor's show_all ran before this row existed.
  row.check->show_all();
  rows_.push_back(row);
}

void VisitorCheckInForm::updateRow(Row& row, const AdmissionModel& item, const AdmissionsState& state) {
  const bool ticked = state.getEffectiveSelection(item);
  if (row.check->get_active() != ticked) row.check->set_active(ticked);
  const bool enabled = !state.isTicketDisabledForStudent(item);
  // A row can be ticked by the user only if the state allows its ticket and no save is running, so
  // rows updated during a save stay greyed.
  row.check->set_sensitive(enabled && !saving_);
  auto style = row.check->get_style_context();
  // A disabled row never carries the changed mark, even if its item counts as modified.
  if (enabled && state.isItemModified(item)) {
    style->add_class(kCheckInChangedClass);
  } else {
    style->remove_class(kCheckInChangedClass);
  }
  setShownText(*row.visits, "Посещено занятий: " + std::to_string(state.getEffectiveCountVisits(item)) + " из " +
                               item.totalAmountText());
  // Comes after the visits text is set, because the description is read back from the labels. It
  // is skipped when the widget has no accessible object.
  if (auto accessible = row.check->get_accessible()) {
    accessible->set_description(text::spoken((row.ticket->get_text() + ". " + row.validity->get_text() + ". " +
                                              row.visits->get_text())
                                                 .raw()));
  }
}

void VisitorCheckInForm::setSaving(bool saving) {
  saving_ = saving;
  save_.setBusy(saving);
  // Read afresh, so the button follows the controller's present selections: it is enabled only
  // when there is a value, at least one selection and no save running.
  const AsyncValue<AdmissionsState>& value = container_.read(admissionControllerProvider(class_.id));
  const bool changed = value.hasValue() && !value.value().selections().empty();
  save_.set_sensitive(!saving && changed);
  if (saving) {
    for (Row& row : rows_) row.check->set_sensitive(false);
  }
}

void VisitorCheckInForm::loadMoreIfNearEnd() {
  if (saving_ || !hasRows_) return;
  auto adjustment = scroller_.get_vadjustment();
  // With an upper bound of 1000 and a page of 400 the last offset is 600, so loading starts from
  // offset 400. A list that fits its page has a last offset of 0 and a threshold of -200, so
  // offset 0 already asks for more.
  const double maxOffset = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
  if (adjustment->get_value() >= maxOffset - kCheckInLoadMoreDistance) (void)controller().loadNextPage();
}

void VisitorCheckInForm::save() {
  const AsyncValue<AdmissionsState>& value = container_.read(admissionControllerProvider(class_.id));
  // Enter or a direct call can arrive here too, so the conditions that grey out the button are
  // checked again.
  if (saving_ || !value.hasValue() || value.value().selections().empty()) return;
  // Must precede saveAttendance: onState looks at saving_ when the state turns to loading, and
  // would otherwise swap the rows for the spinner.
  setSaving(true);
  ProviderContainer& container = container_;
  // The result may come after the form is destroyed. The callback therefore uses its own container
  // reference and tests `shown` before it touches `this`; the container itself must outlive the
  // save.
  const AliveToken shown = life_.token();
  controller().saveAttendance(class_.name, class_.startAt).then([this, &container, shown](const Result<std::monostate>& r) {
    auto snackBar = container.read(snackBarServiceProvider);
    if (r.ok()) {
      // The visits on show (this scope's list, if one is open) load again,
      // keeping their rows until the new ones arrive.
      if (container.contains(attendedClassesControllerProvider)) {
        (void)container.notifier(attendedClassesControllerProvider).refresh();
      }
      // The visits list is refreshed before this test, because the data was stored whether or not
      // the sheet is still open.
      if (!shown) return;
      snackBar->showSuccess(kCheckInSavedToast);
      setSaving(false);
      if (get_parent() != nullptr) close_();
      return;
    }
    // Logged even when the form is gone. If it is still there, it stays open with an error toast
    // instead of closing.
    g_warning("saving the check-in failed: %s", describeError(r.error()).c_str());
    if (!shown) return;
    snackBar->showError(kCheckInSaveFailedToast);
    setSaving(false);
  });
}

}  // namespace klemvora
