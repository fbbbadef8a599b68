/*
 * Builds and runs the form that adds a student or edits an existing one; which of the two it does
 * depends on whether a student was passed in. The constructor connects the fields, fills them and
 * then forgets the changes that the filling caused. From then on each edit marks its field in
 * touched_, and validateChanged() shows errors for marked fields only, so untouched ones stay
 * quiet until save() marks them all through validate(). Phone rows are owned by phones_ and only
 * placed in phonesBox_, so a row has to leave the box before it is destroyed. The birthday and
 * referrer pickers share one dialog handle.
 */
#include "features/students/presentation/widgets/student_form_dialog.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/input_formatter_binding.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widget_later.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/date_extensions.h"
#include "core/utils/text.h"
#include "features/students/data/student_repository.h"
#include "features/students/domain/student_form_validator.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/students/presentation/controllers/students_pagination_controller.h"
#include "features/students/presentation/widgets/select_student.h"

namespace klemvora {
namespace {

constexpr const char* kSaveFailedMessage = "Не удалось сохранить студента";
constexpr const char* kNoDate = "Выберите дату";

std::string trimmed(FormField& field) { return std::string(text::trim(field.entry().get_text().raw())); }

// Optional names left blank are saved as no value, not as an empty string.
std::optional<std::string> orNone(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The day is taken after the shift to local time, so it is the user's date and not the UTC one.
// Floor matters before 1970: 18:00 on 31 December 1969 is -0.25 days, which floors to -1, still 31
// December, while a truncating cast would give 0, the first of January.
CalendarDate localDay(std::chrono::system_clock::time_point moment) {
  const dates::LocalTime local = dates::toLocal(std::chrono::time_point_cast<std::chrono::microseconds>(moment));
  return CalendarDate(std::chrono::floor<std::chrono::days>(local));
}

Gtk::Label& heading(const Glib::ustring& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("kv-section-heading");
  return *label;
}

// The date picker: a calendar limited to `range`, "Отмена" and "Выбрать".
class BirthdayPicker : public FormScaffold {
 public:
  BirthdayPicker(CalendarDate initial, std::pair<CalendarDate, CalendarDate> range)
      : FormScaffold("Дата рождения"),
        range_(range),
        cancel_(addAction("Отмена", ActionStyle::text)),
        choose_(addAction("Выбрать", ActionStyle::filled)) {
    // Gtk::Calendar counts months from 0, so March goes in as 2; chosen() adds the 1 back.
    calendar_.select_month(static_cast<unsigned>(initial.month()) - 1, static_cast<int>(initial.year()));
    calendar_.select_day(static_cast<unsigned>(initial.day()));
    if (auto accessible = calendar_.get_accessible()) accessible->set_name("Дата рождения");
    addRow(calendar_);
    calendar_.show();
  }
  // The chosen day, kept inside the allowed range.
  [[nodiscard]] CalendarDate chosen() const {
    guint year = 0;
    guint month = 0;
    guint day = 0;
    gtk_calendar_get_date(const_cast<GtkCalendar*>(calendar_.gobj()), &year, &month, &day);
    const CalendarDate picked{std::chrono::year(static_cast<int>(year)), std::chrono::month(month + 1),
                              std::chrono::day(day)};
    const auto days = std::chrono::sys_days(picked);
    // The calendar widget lets the user go to days outside the range, so the limit is applied
    // here: with a range that ends on 10 May, a pick of 20 May gives 10 May. The dates are turned
    // into sys_days, plain day counts, for the comparison.
    return CalendarDate(std::clamp(days, std::chrono::sys_days(range_.first), std::chrono::sys_days(range_.second)));
  }

  std::pair<CalendarDate, CalendarDate> range_;
  Gtk::Calendar calendar_;
  Gtk::Button& cancel_;
  Gtk::Button& choose_;
};

}  // namespace

// The range ends today and starts 150 * 365 = 54750 days earlier. Leap days are not counted, so
// the start lies about five weeks later than the same date 150 years ago. It is computed on each
// call, so a form left open past midnight gets the new day.
std::pair<CalendarDate, CalendarDate> StudentFormDialog::birthdayRange() {
  const auto now = std::chrono::system_clock::now();
  return {localDay(now - std::chrono::hours(24) * 150 * 365), localDay(now)};
}

// The order matters: the handlers are connected first, then the fields are filled, then the marks
// and errors left by the filling are dropped.
StudentFormDialog::StudentFormDialog(ScreenContext context, std::optional<StudentModel> student,
                                     std::function<void()> close)
    : FormScaffold(student ? "Редактировать студента" : "Добавить студента"),
      context_(context),
      student_(std::move(student)),
      close_(std::move(close)),
      cancel_(addAction("Отмена", ActionStyle::text)),
      save_(addAction("Сохранить", ActionStyle::filled)) {
  set_size_request(520, -1);
  for (FormField* field : {&firstName_, &middleName_, &lastName_}) {
    field->entry().set_max_length(static_cast<int>(StudentFormValidator::kFieldMaxLength));
    attachInputFilter(field->entry(), &StudentFormValidator::acceptsCleanSpacing);
    // touched_ holds each field once, however often it changes. The check runs over all marked
    // fields, not just this one.
    field->entry().signal_changed().connect([this, field] {
      if (std::find(touched_.begin(), touched_.end(), field) == touched_.end()) touched_.push_back(field);
      validateChanged();
    });
    fields_.pack_start(*field, false, false);
  }

  fields_.pack_start(*Gtk::make_managed<Gtk::Label>("Пол", 0.0f, 0.5f), false, false);
  // The id of each choice is the gender's number as text; save() parses it back into a number.
  for (const StudentGender gender : StudentGender::values()) {
    gender_.append(std::to_string(gender.value()), Glib::ustring(std::string(gender.label())));
  }
  fields_.pack_start(gender_, false, false);

  fields_.pack_start(*Gtk::make_managed<Gtk::Label>("Дата рождения", 0.0f, 0.5f), false, false);
  auto* birthdayBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  birthdayBox->pack_start(*Gtk::make_managed<Gtk::Image>("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON), false,
                          false);
  birthdayText_.set_xalign(0);
  birthdayBox->pack_start(birthdayText_, true, true);
  birthday_.add(*birthdayBox);
  birthday_.get_style_context()->add_class("kv-field-button");
  birthday_.signal_clicked().connect([this] { openBirthdayPicker(); });
  fields_.pack_start(birthday_, false, false);

  referrer_.entry().set_editable(false);
  referrer_.entry().set_placeholder_text("Нажмите для выбора...");
  // Enter in this field has to open the picker through signal_activate below, not press the
  // dialog's default button, which is the save button.
  referrer_.entry().set_activates_default(false);
  if (auto accessible = referrer_.entry().get_accessible()) {
    accessible->set_description("Студент который пригласил этого студента");
  }
  // The icon has two roles that follow the value: it clears a chosen referrer, and with none
  // chosen it opens the picker. setReferrer() swaps the picture and the tooltip to match.
  referrer_.entry().signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    if (referrerValue_) {
      setReferrer(std::nullopt);
    } else {
      openReferrerPicker();
    }
  });
  // Connected ahead of the entry's own handler, and false lets that handler run too.
  // get_icon_at_pos() gives -1 outside the icons, so a click on the text opens the picker while a
  // click on the icon is left to the handler above; otherwise clearing the referrer would open the
  // picker as well.
  referrer_.entry().signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        // The icon at the end has its own action.
        if (referrer_.entry().get_icon_at_pos(static_cast<int>(event->x), static_cast<int>(event->y)) < 0) {
          openReferrerPicker();
        }
        return false;
      },
      false);
  referrer_.entry().signal_activate().connect([this] { openReferrerPicker(); });
  fields_.pack_start(referrer_, false, false);
  auto* referrerHint = Gtk::make_managed<Gtk::Label>("Студент который пригласил этого студента", 0.0f, 0.5f);
  referrerHint->get_style_context()->add_class("kv-field-label");
  fields_.pack_start(*referrerHint, false, false);

  fields_.pack_start(heading("Номера телефонов"), false, false, 4);
  fields_.pack_start(phonesBox_, false, false);
  auto* addBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  addBox->pack_start(*Gtk::make_managed<Gtk::Image>("list-add-symbolic", Gtk::ICON_SIZE_BUTTON), false, false);
  addBox->pack_start(*Gtk::make_managed<Gtk::Label>("Добавить номер телефона"), false, false);
  addPhone_.add(*addBox);
  addPhone_.get_style_context()->add_class("kv-text-button");
  addPhone_.set_halign(Gtk::ALIGN_END);
  if (auto accessible = addPhone_.get_accessible()) accessible->set_name("Добавить номер телефона");
  addPhone_.signal_clicked().connect([this] { addPhoneRow("", ""); });
  fields_.pack_start(addPhone_, false, false);

  fields_.set_margin_end(12);
  // The form grows with its content up to 360 pixels and scrolls vertically after that, so many
  // phone rows do not stretch the dialog.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_propagate_natural_height(true);
  scroller_.set_max_content_height(360);
  if (auto accessible = scroller_.get_accessible()) accessible->set_name("Поля формы");
  scroller_.add(fields_);
  addRow(scroller_);

  if (student_) {
    firstName_.entry().set_text(student_->firstName);
    middleName_.entry().set_text(student_->middleName.value_or(""));
    lastName_.entry().set_text(student_->lastName.value_or(""));
    for (const StudentPhoneModel& phone : student_->phones) addPhoneRow(phone.number, phone.comment);
  }
  // The form keeps at least one phone row: a new student, or one without phones, starts with an
  // empty one, and removePhoneRow() refuses to remove the last.
  if (phones_.empty()) addPhoneRow("", "");
  gender_.setActiveId(std::to_string((student_ ? student_->gender : StudentGender::unknown).value()));
  setBirthday(student_ ? student_->birthday : std::nullopt);
  setReferrer(student_ && student_->referrer ? std::optional<StudentModel>(*student_->referrer) : std::nullopt);
  // Filling the fields is not the user's change.
  touched_.clear();
  // Setting the names fired their change handlers, which may have put errors on stored values.
  // Phone rows need no such reset, since they get their text before their handlers are connected.
  for (FormField* field : {&firstName_, &middleName_, &lastName_}) field->setError(std::nullopt);

  cancel_.signal_clicked().connect([this] { close_(); });
  save_.signal_clicked().connect([this] { save(); });
  show_all();
}

// The rows' boxes belong to phones_, so they are taken out of the container before their owner
// destroys them.
StudentFormDialog::~StudentFormDialog() {
  for (PhoneRow& row : phones_) phonesBox_.remove(*row.box);
}

StudentFormDialog& StudentFormDialog::show(DialogHandle& handle, ScreenContext context,
                                           std::optional<StudentModel> student) {
  // The close callback keeps a reference to the handle, so the handle must outlive the form.
  auto form = std::make_unique<StudentFormDialog>(context, std::move(student), [&handle] { handle.close(); });
  // Ownership moves to the dialog in the next call; this pointer still reaches the form for the
  // options.
  StudentFormDialog* built = form.get();
  return handle.show(context.container.read(rootNavigatorKeyProvider)->overlay, std::move(form),
                     {.title = built->title(),
                      .placement = DialogPlacement::bottom,
                      // A click outside does not close it: nothing typed is lost by a stray click.
                      .dismissal = {.onEscape = true},
                      .initialFocus = &built->firstName_.entry(),
                      .defaultWidget = &built->save_});
}

// Adds a row at the end, empty for the add button or filled from a stored phone. The number and
// comment fields live on the heap, so the pointers to them in the handlers and in touched_ stay
// valid when phones_ grows and moves its rows.
void StudentFormDialog::addPhoneRow(const std::string& number, const std::string& comment) {
  PhoneRow row;
  row.number = std::make_unique<FormField>("Телефон #", std::nullopt);
  row.comment = std::make_unique<FormField>("Комментарий", std::nullopt);
  row.number->entry().set_max_length(static_cast<int>(StudentFormValidator::kPhoneMaxLength));
  row.number->entry().set_input_purpose(Gtk::INPUT_PURPOSE_PHONE);
  attachInputFilter(row.number->entry(), &StudentFormValidator::acceptsPhoneInput);
  row.comment->entry().set_max_length(static_cast<int>(StudentFormValidator::kFieldMaxLength));
  // Set before the change handlers are connected below, so a filled row does not count as touched.
  row.number->entry().set_text(number);
  row.comment->entry().set_text(comment);
  row.box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row.box->pack_start(*row.number, true, true);
  row.box->pack_start(*row.comment, true, true);
  row.remove = Gtk::make_managed<AppIconButton>("edit-delete-symbolic", "Удалить номер", 20);
  row.remove->get_style_context()->add_class("kv-danger");
  row.remove->get_style_context()->add_class("kv-text-button");
  row.remove->set_valign(Gtk::ALIGN_CENTER);
  // Keeps show_all(), both on this row and on the whole form, from revealing the button;
  // renumberPhones() alone decides whether it is visible.
  row.remove->set_no_show_all(true);
  Gtk::Box* box = row.box.get();
  // The removal is deferred because it destroys the very button whose click is being handled. The
  // row is identified by its box and not by its index, which shifts when an earlier row goes.
  row.remove->signal_clicked().connect([this, box] { later(*this, [this, box] { removePhoneRow(box); }); });
  row.box->pack_start(*row.remove, false, false);
  for (FormField* field : {row.number.get(), row.comment.get()}) {
    field->entry().signal_changed().connect([this, field] {
      if (std::find(touched_.begin(), touched_.end(), field) == touched_.end()) touched_.push_back(field);
      validateChanged();
    });
  }
  phonesBox_.pack_start(*row.box, false, false);
  row.box->show_all();
  phones_.push_back(std::move(row));
  renumberPhones();
}

// The box pointer is only compared, not followed, so a request for a row that is already gone ends
// without effect.
void StudentFormDialog::removePhoneRow(Gtk::Box* box) {
  if (phones_.size() <= 1) return;
  const auto it = std::find_if(phones_.begin(), phones_.end(), [box](const PhoneRow& row) { return row.box.get() == box; });
  if (it == phones_.end()) return;
  // touched_ holds raw pointers, so both fields must leave it before the row is destroyed;
  // validateChanged() would otherwise work from stale addresses.
  std::erase(touched_, it->number.get());
  std::erase(touched_, it->comment.get());
  phonesBox_.remove(*it->box);
  phones_.erase(it);
  renumberPhones();
  // Removing a row can change the verdict on the one left: an empty number marked as an error
  // among two rows becomes allowed once it is the only row.
  validateChanged();
}

// Must run after each change to phones_, as labels, accessible names and delete buttons all depend
// on position and count. With three rows, removing the second turns "Телефон #3" into "Телефон
// #2"; removing one more hides the last delete button.
void StudentFormDialog::renumberPhones() {
  for (std::size_t i = 0; i < phones_.size(); ++i) {
    const std::string place = "Телефон #" + std::to_string(i + 1);
    phones_[i].number->setLabel(place);
    // The screen shows a row's comment and delete beside its number; a
    // screen reader tells the rows apart only by the number's place.
    setAccessibleName(phones_[i].comment->entry(), "Комментарий к телефону #" + std::to_string(i + 1));
    setAccessibleName(*phones_[i].remove, "Удалить телефон #" + std::to_string(i + 1));
    phones_[i].remove->set_visible(phones_.size() >= 2);
  }
}

void StudentFormDialog::setBirthday(std::optional<CalendarDate> day) {
  birthdayValue_ = day;
  const Glib::ustring text = day ? Glib::ustring(DateTimeFormatter::rusDateOnly(*day)) : Glib::ustring(kNoDate);
  birthdayText_.set_text(text);
  // The accessible name carries the value too, so a screen reader hears the date as well as the
  // field's title.
  if (auto accessible = birthday_.get_accessible()) accessible->set_name("Дата рождения: " + text);
}

// The only place that changes the referrer, so the text, the icon and the error stay in step with
// the value. The entry has no change handler of its own, hence the mark in touched_ here.
void StudentFormDialog::setReferrer(std::optional<StudentModel> referrer) {
  referrerValue_ = std::move(referrer);
  referrer_.entry().set_text(referrerValue_ ? referrerValue_->fullName() : "");
  referrer_.entry().set_icon_from_icon_name(referrerValue_ ? "edit-clear-symbolic" : "system-search-symbolic",
                                            Gtk::ENTRY_ICON_SECONDARY);
  referrer_.entry().set_icon_tooltip_text(referrerValue_ ? "Очистить" : "Выбрать", Gtk::ENTRY_ICON_SECONDARY);
  if (std::find(touched_.begin(), touched_.end(), &referrer_) == touched_.end()) touched_.push_back(&referrer_);
  validateChanged();
}

// Recomputes the error of each marked field from its current text and leaves the others alone. It
// can be called at any time, as it changes nothing but the errors.
void StudentFormDialog::validateChanged() {
  const auto touched = [this](FormField* field) {
    return std::find(touched_.begin(), touched_.end(), field) != touched_.end();
  };
  if (touched(&firstName_)) {
    firstName_.setError(StudentFormValidator::validateField(firstName_.entry().get_text().raw(), true));
  }
  for (FormField* field : {&middleName_, &lastName_}) {
    if (touched(field)) field->setError(StudentFormValidator::validateField(field->entry().get_text().raw(), false));
  }
  if (touched(&referrer_)) {
    // A new student has no id yet, so this can only be true when editing. The picker leaves the
    // student out as well, but a stored referrer does not come through the picker.
    const bool self = referrerValue_ && student_ && referrerValue_->id == student_->id;
    referrer_.setError(self ? std::optional<std::string>(StudentFormValidator::kSelfReferrerMessage) : std::nullopt);
  }
  for (PhoneRow& row : phones_) {
    if (touched(row.number.get())) {
      const std::string number = row.number->entry().get_text().raw();
      // A single empty row is a student without phones.
      const bool optional = phones_.size() == 1 && text::trim(number).empty();
      // One row holding only spaces passes without an error, whereas the same text in one of two
      // rows goes to validatePhone().
      row.number->setError(optional ? std::nullopt : StudentFormValidator::validatePhone(number));
    }
    if (touched(row.comment.get())) {
      row.comment->setError(StudentFormValidator::validateField(row.comment->entry().get_text().raw(), false));
    }
  }
}

// Marks every field, replacing the old list so that none appears twice, and passes when no field
// has an error. The marks remain after a failed attempt, so each error then updates as the user
// types.
bool StudentFormDialog::validate() {
  touched_ = {&firstName_, &middleName_, &lastName_, &referrer_};
  for (PhoneRow& row : phones_) {
    touched_.push_back(row.number.get());
    touched_.push_back(row.comment.get());
  }
  validateChanged();
  bool ok = true;
  for (FormField* field : touched_) ok = ok && field->error().empty();
  return ok;
}

void StudentFormDialog::save() {
  // saving_ blocks a second save while one is running. It is reset only on failure, since success
  // ends with the form closing.
  if (saving_ || !validate()) return;
  ProviderContainer& container = context_.container;
  const std::shared_ptr<StudentRepository> repository = container.read(studentRepositoryProvider);
  if (!repository) return;
  std::vector<StudentPhoneEntry> phones;
  for (PhoneRow& row : phones_) {
    const std::string number = trimmed(*row.number);
    // The single empty row yields no entry, so such a student is saved with an empty phone list.
    if (number.empty()) continue;
    phones.push_back({number, trimmed(*row.comment)});
  }
  const StudentGender gender =
      StudentGender::fromValue(gender_.activeId().empty() ? 0 : std::stoll(gender_.activeId()));
  const std::optional<std::string> referrerId =
      referrerValue_ ? std::optional<std::string>(referrerValue_->id) : std::nullopt;
  saving_ = true;
  try {
    if (student_) {
      repository->updateStudent(student_->id, trimmed(firstName_), orNone(trimmed(lastName_)),
                                orNone(trimmed(middleName_)), gender, birthdayValue_, referrerId, phones);
      // Invalidated only for an existing student, as a new one has no keyed record to reload. The
      // student's card watches this same key.
      container.invalidate(studentStreamByIdProvider(student_->id));
    } else {
      repository->createStudent(trimmed(firstName_), orNone(trimmed(lastName_)), orNone(trimmed(middleName_)), gender,
                                birthdayValue_, referrerId, phones);
    }
  } catch (const std::exception& e) {
    // Allows another attempt: the form stays open with everything typed, and the list is not
    // refreshed.
    saving_ = false;
    g_warning("saving a student failed: %s", e.what());
    container.read(snackBarServiceProvider)->showError(kSaveFailedMessage);
    return;
  }
  (void)container.notifier(studentsPaginationProvider).refresh();
  // Comes last because closing can end the life of this form, so no member should be used after
  // it.
  close_();
}

void StudentFormDialog::openBirthdayPicker() {
  const auto range = birthdayRange();
  // A stored birthday outside the range (an imported one) opens at the nearest allowed day.
  CalendarDate initial = birthdayValue_.value_or(range.second);
  // Without a birthday the calendar opens on today, the end of the range. A stored day earlier
  // than the start opens on the start, and the stored value itself changes only if the user
  // confirms.
  initial = CalendarDate(std::clamp(std::chrono::sys_days(initial), std::chrono::sys_days(range.first),
                                    std::chrono::sys_days(range.second)));
  auto picker = std::make_unique<BirthdayPicker>(initial, range);
  BirthdayPicker* built = picker.get();
  picker_.show(context_.container.read(rootNavigatorKeyProvider)->overlay, std::move(picker),
               {.title = "Дата рождения",
                .dismissal = {.onEscape = true, .onClickOutside = true},
                .initialFocus = &built->calendar_,
                .defaultWidget = &built->choose_});
  built->cancel_.signal_clicked().connect([this] { picker_.close(); });
  built->choose_.signal_clicked().connect([this, built] {
    // The day is read before the dialog closes, because built belongs to that dialog.
    setBirthday(built->chosen());
    picker_.close();
  });
}

void StudentFormDialog::openReferrerPicker() {
  // The click, the icon and Enter all lead here, so a request made while a picker is open is
  // ignored instead of showing a second one.
  if (picker_.shown()) return;
  std::vector<std::string> excluded;
  // A student cannot be offered as their own referrer.
  if (student_) excluded.push_back(student_->id);
  // The current referrer is passed in to be shown as chosen. Dismissing the sheet calls nothing,
  // so the form then keeps that referrer.
  SelectStudent::show(picker_, context_.container,
                      {.selectedStudent = referrerValue_, .excludedStudentIds = excluded, .showBalances = false},
                      [this](const StudentModel& picked) { setReferrer(picked); });
}

}  // namespace klemvora
