#include "features/attendance/presentation/widgets/attended_classes_filter_form.h"

#include <glib.h>

#include <chrono>
#include <utility>

#include "app/routing/app_router.h"
#include "core/presentation/snack_bar_service_provider.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/utils/date_extensions.h"
#include "features/classes/presentation/controllers/class_detail_provider.h"
#include "features/students/presentation/controllers/student_controller.h"
#include "features/students/presentation/widgets/select_student.h"
#include "platform/describe_error.h"

namespace klemvora {
namespace {

constexpr std::chrono::year_month_day kFirstDay{std::chrono::year{2020}, std::chrono::January, std::chrono::day{1}};

std::chrono::year_month_day today() {
  return dayOf(dates::toLocal(std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now())));
}

Gtk::Box& iconLabel(const char* iconName, const Glib::ustring& text) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* image = Gtk::make_managed<Gtk::Image>(iconName, Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  box->pack_start(*image, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  return *box;
}

// Names the entry's icons: the toolkit names them by their icon's English
// name, which screen readers would read out.
void nameEntryIcons(Gtk::Entry& entry, const Glib::ustring& name) {
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(entry.gobj()));
  if (accessible == nullptr) return;
  for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
    AtkObject* icon = atk_object_ref_accessible_child(accessible, i);
    if (icon == nullptr) continue;
    atk_object_set_name(icon, name.c_str());
    g_object_unref(icon);
  }
}

}  // namespace

Glib::ustring classFilterText(const ClassModel& classModel) {
  return classModel.name + " (" + classModel.startAtTimeRu() + " " + classModel.startAtDateRu() + ")";
}

AttendedClassesFilterForm::AttendedClassesFilterForm(ProviderContainer& container, DialogHandle& dialog)
    : container_(container), dialog_(dialog) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Gtk::Image>("view-list-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*icon);
  header->pack_start(*icon, false, false);
  header->pack_start(*Gtk::make_managed<Gtk::Label>("Фильтр"), false, false);
  set_label_widget(*header);
  get_style_context()->add_class("kv-card");
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  setAccessibleName(*this, "Фильтр");
  body_.set_margin_top(12);

  buildField(student_, "Студент", "system-search-symbolic", [this] { pickStudent(); }, [this] {
    chosenStudent_.reset();
    filter().setStudentId(std::nullopt);
  });
  buildField(class_, "Занятие", "system-search-symbolic", [this] { pickClassToFilter(); }, [this] {
    chosenClass_.reset();
    filter().setClassId(std::nullopt);
  });
  const auto last = today();
  // The pickers own their entries' icon (the calendar) and their taps.
  buildField(from_, "Дата начала занятия от", nullptr, {}, [this] {
    filter().setStartAtFrom(std::nullopt);
    fromPicker_->setValue(dates::LocalTime{std::chrono::local_days{today()}});
  });
  buildField(to_, "Дата начала занятия по", nullptr, {}, [this] {
    filter().setStartAtTo(std::nullopt);
    toPicker_->setValue(dates::LocalTime{std::chrono::local_days{today()}});
  });
  fromPicker_ = std::make_unique<DatePicker>(from_.entry, kFirstDay, last);
  toPicker_ = std::make_unique<DatePicker>(to_.entry, kFirstDay, last);
  student_.iconName = "Выбрать студента";
  class_.iconName = "Выбрать занятие";
  nameEntryIcons(from_.entry, "Выбрать дату");
  nameEntryIcons(to_.entry, "Выбрать дату");
  fromPicker_->signalChosen().connect([this](dates::LocalTime day) {
    setText(from_, from_.entry.get_text());
    filter().setStartAtFrom(DateTimeNormalization::atStartOfDay(day));
  });
  toPicker_->signalChosen().connect([this](dates::LocalTime day) {
    setText(to_, to_.entry.get_text());
    filter().setStartAtTo(DateTimeNormalization::atEndOfDay(day));
  });

  reset_.add(iconLabel("edit-clear-all-symbolic", "Сбросить фильтры"));
  reset_.get_style_context()->add_class("kv-text-button");
  reset_.set_halign(Gtk::ALIGN_END);
  setAccessibleName(reset_, "Сбросить фильтры");
  reset_.signal_clicked().connect([this] { resetAll(); });
  body_.pack_start(reset_, false, false);
  add(body_);

  // The filter as the card first reads it: the dates' texts, the names of a
  // student or class to read, and the card open when it holds either.
  const AttendedClassesFilterModel initial = container_.read(attendedClassesFilterProvider);
  const dates::LocalTime now{std::chrono::local_days{last}};
  fromPicker_->setValue(initial.startAtFrom.value_or(now));
  toPicker_->setValue(initial.startAtTo.value_or(now));
  if (!initial.startAtFrom) setText(from_, "");
  if (!initial.startAtTo) setText(to_, "");
  setText(student_, "");
  setText(class_, "");
  // Hidden while collapsed: its controls are no Tab stops then.
  body_.show_all();
  body_.set_no_show_all(true);
  for (Field* field : {&student_, &class_, &from_, &to_}) field->clear.set_visible(!field->entry.get_text().empty());
  const bool seeded = initial.studentId || initial.classId;
  set_expanded(seeded);
  body_.set_visible(seeded);
  property_expanded().signal_changed().connect([this] { body_.set_visible(get_expanded()); });
  preload(initial);
}

AttendedClassesFilterForm::~AttendedClassesFilterForm() { life_.reset(); }

AttendedClassesFilter& AttendedClassesFilterForm::filter() { return container_.notifier(attendedClassesFilterProvider); }

void AttendedClassesFilterForm::buildField(Field& field, const Glib::ustring& label, const char* icon,
                                           std::function<void()> open, std::function<void()> clear) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  caption->get_style_context()->add_class("kv-field-label");
  caption->set_mnemonic_widget(field.entry);
  box->pack_start(*caption, false, false);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  field.entry.set_hexpand(true);
  setAccessibleName(field.entry, label);
  if (open) {
    // A picker's field: no typing, a tap, Enter or Space opens the picker.
    field.entry.set_editable(false);
    field.icon = icon;
    field.entry.signal_icon_release().connect([open](Gtk::EntryIconPosition, const GdkEventButton*) { open(); });
    field.entry.signal_activate().connect(open);
    field.entry.signal_button_release_event().connect(
        [open](GdkEventButton* event) {
          if (event->button != 1) return false;
          open();
          return true;
        },
        false);
    field.entry.signal_key_press_event().connect(
        [open](GdkEventKey* event) {
          if (event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) return false;
          open();
          return true;
        },
        false);
  }
  row->pack_start(field.entry, true, true);
  auto* image = Gtk::make_managed<Gtk::Image>("edit-clear-symbolic", Gtk::ICON_SIZE_BUTTON);
  markDecorative(*image);
  image->show();
  field.clear.add(*image);
  field.clear.get_style_context()->add_class("kv-icon-button");
  field.clear.set_valign(Gtk::ALIGN_CENTER);
  field.clear.set_tooltip_text("Очистить");
  setAccessibleName(field.clear, "Очистить поле «" + label + "»");
  field.clear.set_no_show_all(true);
  field.clear.signal_clicked().connect([this, &field, clear] {
    setText(field, "");
    clear();
  });
  row->pack_start(field.clear, false, false);
  box->pack_start(*row, false, false);
  body_.pack_start(*box, false, false);
}

void AttendedClassesFilterForm::setText(Field& field, const Glib::ustring& text) {
  if (field.entry.get_text() != text) field.entry.set_text(text);
  const bool filled = !text.empty();
  field.clear.set_visible(filled);
  if (field.icon != nullptr) {
    // The search icon while nothing is chosen; the clear button after.
    if (filled) {
      field.entry.unset_icon(Gtk::ENTRY_ICON_SECONDARY);
    } else if (field.entry.get_icon_name(Gtk::ENTRY_ICON_SECONDARY) != field.icon) {
      field.entry.set_icon_from_icon_name(field.icon, Gtk::ENTRY_ICON_SECONDARY);
      field.entry.set_icon_tooltip_text(field.iconName, Gtk::ENTRY_ICON_SECONDARY);
      nameEntryIcons(field.entry, field.iconName);
    }
  }
  // The focus leaves a clear button that hides for a field beside it.
  if (!filled && field.clear.has_focus()) field.entry.grab_focus();
}

void AttendedClassesFilterForm::pickStudent() {
  SelectStudent::show(dialog_, container_, {.selectedStudent = chosenStudent_, .showBalances = false},
                      [this, alive = life_.token()](const StudentModel& student) {
                        if (alive) chooseStudent(student);
                      });
}

void AttendedClassesFilterForm::chooseStudent(const StudentModel& student) {
  chosenStudent_ = student;
  setText(student_, student.fullName());
  filter().setStudentId(student.id);
}

void AttendedClassesFilterForm::pickClassToFilter() {
  if (!pickClass_) return;
  pickClass_(chosenClass_, [this, alive = life_.token()](const ClassModel& classModel) {
    if (alive) chooseClass(classModel);
  });
}

void AttendedClassesFilterForm::chooseClass(const ClassModel& classModel) {
  chosenClass_ = classModel;
  setText(class_, classFilterText(classModel));
  filter().setClassId(classModel.id);
}

void AttendedClassesFilterForm::resetAll() {
  for (Field* field : {&student_, &class_, &from_, &to_}) setText(*field, "");
  chosenStudent_.reset();
  chosenClass_.reset();
  const dates::LocalTime now{std::chrono::local_days{today()}};
  fromPicker_->setValue(now);
  toPicker_->setValue(now);
  setText(from_, "");
  setText(to_, "");
  filter().reset();
}

void AttendedClassesFilterForm::preload(const AttendedClassesFilterModel& initial) {
  const AliveToken alive = life_.token();
  if (initial.studentId) {
    container_.future(studentStreamByIdProvider(*initial.studentId))
        .then([this, alive](const Result<std::optional<StudentModel>>& r) {
          if (!alive) return;
          if (!r.ok()) {
            g_warning("reading the filter's student failed: %s", describeError(r.error()).c_str());
            showFilterError();
            return;
          }
          if (!r.value()) return;
          chosenStudent_ = *r.value();
          setText(student_, r.value()->fullName());
        });
  }
  if (initial.classId && !(chosenClass_ && chosenClass_->id == *initial.classId)) {
    container_.future(classStreamProvider(*initial.classId))
        .then([this, alive](const Result<std::optional<ClassModel>>& r) {
          if (!alive) return;
          if (!r.ok()) {
            g_warning("reading the filter's class failed: %s", describeError(r.error()).c_str());
            showFilterError();
            return;
          }
          if (!r.value()) return;
          chosenClass_ = *r.value();
          setText(class_, classFilterText(*r.value()));
        });
  }
}

void AttendedClassesFilterForm::showFilterError() {
  container_.read(snackBarServiceProvider)->showError(kVisitsFilterFailedToast);
}

}  // namespace klemvora
