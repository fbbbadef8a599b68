/*
 * Turns the chosen day into the shared filter of the timetable. The two buttons, the calendar and
 * the constructor go through setDay(), which brings day_, the picker, its range and the filter to
 * the same day. Code that changes the day should call it too, or these would drift apart.
 */
#include "features/classes/presentation/widgets/classes_filter_form.h"

#include "features/classes/presentation/controllers/classes_controller.h"

namespace klemvora {

namespace {

using namespace std::chrono;

// How far past the shown day the calendar reaches.
constexpr int kCalendarDaysAhead = 3650;
constexpr year_month_day kFirstDay = 2020y / January / 1;

// Midnight on the local calendar, with no time zone conversion.
dates::LocalTime midnight(year_month_day day) { return dates::LocalTime{local_days{day}}; }

}  // namespace

ClassesFilterForm::ClassesFilterForm(ProviderContainer& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      container_(container),
      day_(localToday()),
      picker_(field_, kFirstDay, addDays(day_, kCalendarDaysAhead)) {
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  label_.set_xalign(0);
  label_.get_style_context()->add_class("kv-field-label");
  label_.set_mnemonic_widget(field_);
  setAccessibleName(field_, "Дата начала занятия");
  field_.set_hexpand(true);
  fieldBox_.pack_start(label_, false, false);
  fieldBox_.pack_start(field_, false, false);
  previous_.set_valign(Gtk::ALIGN_END);
  next_.set_valign(Gtk::ALIGN_END);
  pack_start(previous_, false, false);
  pack_start(fieldBox_, true, true);
  pack_start(next_, false, false);

  // Steps count from the stored day, so one step back from 1 March 2024 gives 29 February.
  previous_.signal_clicked().connect([this] { setDay(addDays(day_, -1)); });
  next_.signal_clicked().connect([this] { setDay(addDays(day_, 1)); });
  picker_.signalChosen().connect([this](dates::LocalTime value) { setDay(dayOf(value)); });
  // The callback is empty because only the subscription matters; it is taken before the first day
  // is written.
  filter_ = container_.listen(classesFilterProvider, [](const ClassesFilterModel&) {});
  setDay(day_);
  show_all();
}

void ClassesFilterForm::setDay(year_month_day day) {
  day_ = day;
  picker_.setValue(midnight(day));
  picker_.setRange(kFirstDay, addDays(day, kCalendarDaysAhead));
  // Comes last, so whoever reacts to the filter finds day() and the picker already updated.
  container_.notifier(classesFilterProvider).set(classesFilterForDay(day));
}

}  // namespace klemvora
