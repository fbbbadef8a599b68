#include "core/presentation/widgets/date_time_pickers.h"

#include <algorithm>
#include <cstdio>

#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/tap_to_open.h"

namespace klemvora {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::local_days;
using std::chrono::year_month_day;

dates::LocalTime midnightOf(dates::LocalTime value) { return floor<days>(value); }

// The calendar's chosen day; its month counts from 0.
year_month_day chosenDay(const Gtk::Calendar& calendar) {
  guint year = 0;
  guint month = 0;
  guint day = 0;
  calendar.get_date(year, month, day);
  return year_month_day{std::chrono::year(static_cast<int>(year)), std::chrono::month(month + 1),
                        std::chrono::day(day)};
}

void showDay(Gtk::Calendar& calendar, year_month_day day) {
  calendar.select_month(static_cast<unsigned>(day.month()) - 1, static_cast<int>(day.year()));
  calendar.select_day(static_cast<unsigned>(day.day()));
}

}  // namespace

year_month_day dayOf(dates::LocalTime value) { return year_month_day{floor<days>(value)}; }

PickerPopover::PickerPopover(Gtk::Entry& entry, const Glib::ustring& iconName, const Glib::ustring& purpose)
    : entry_(entry), purpose_(purpose) {
  // The text is only ever the picker's: typing would give values the
  // calendar and the spin buttons never offer.
  entry_.set_editable(false);
  // Enter opens the picker; it never also saves the form around it.
  entry_.set_activates_default(false);
  setEntryIcon(entry_, iconName.c_str(), purpose);
  entry_.set_icon_activatable(true, Gtk::ENTRY_ICON_SECONDARY);
  entry_.set_tooltip_text(purpose);
  openOnTap(entry_, [this] { open(); });

  body_.set_border_width(12);
  hint_.set_line_wrap(true);
  hint_.set_max_width_chars(30);
  hint_.set_xalign(0);
  hint_.get_style_context()->add_class("kv-field-error");
  hint_.set_no_show_all(true);
  choose_.set_halign(Gtk::ALIGN_END);
  choose_.set_can_default(true);
  choose_.signal_clicked().connect([this] { choose(); });
  body_.pack_end(choose_, Gtk::PACK_SHRINK);
  body_.pack_end(hint_, Gtk::PACK_SHRINK);
  body_.show_all();
}

PickerPopover::~PickerPopover() { dropPopover(); }

void PickerPopover::dropPopover() {
  if (!popover_) return;
  popover_->remove();
  popover_.reset();
}

void PickerPopover::dropIfClosed() {
  if (popover_ && !popover_->get_visible()) dropPopover();
}

void PickerPopover::dismiss() {
  if (isOpen()) popover_->popdown();
}

void PickerPopover::setValue(dates::LocalTime value) {
  value_ = value;
  entry_.set_text(textOf(value));
}

void PickerPopover::open() {
  if (isOpen() || !entry_.get_sensitive()) return;
  dropPopover();
  popover_ = std::make_unique<Gtk::Popover>(entry_);
  popover_->set_position(Gtk::POS_BOTTOM);
  popover_->set_modal(true);
  popover_->set_transitions_enabled(false);
  setAccessibleName(*popover_, purpose_);
  popover_->add(body_);
  // Dropped on the next turn of the loop, outside the popover's own signal.
  // The toolkit leaves the window's focus nowhere once a modal popover goes,
  // so a keyboard user would start again from the window's first control:
  // the field that opened it takes the focus back, chosen or dismissed.
  popover_->signal_closed().connect([this] {
    if (entry_.get_mapped() && entry_.is_sensitive()) entry_.grab_focus();
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &PickerPopover::dropIfClosed));
  });
  setHint("");
  loadControls();
  popover_->popup();
}

void PickerPopover::setHint(const Glib::ustring& text) {
  hint_.set_text(text);
  hint_.set_visible(!text.empty());
}

void PickerPopover::choose() {
  const std::optional<dates::LocalTime> picked = readControls();
  if (!picked) return;
  popover_->popdown();
  setValue(*picked);
  chosen_.emit(*picked);
}

DatePicker::DatePicker(Gtk::Entry& entry, year_month_day first, year_month_day last)
    : PickerPopover(entry, "x-office-calendar-symbolic", "Выбрать дату"), first_(first), last_(last) {
  setAccessibleName(calendar_, "Календарь");
  calendar_.signal_day_selected_double_click().connect([this] { choose(); });
  // The calendar's own arrow keys move only a focus box, which starts
  // nowhere, and Space selects the day under it, so "Выбрать" after the
  // arrows took the day first shown. Here the arrows move the chosen day
  // itself (a day, a week), and Enter takes it.
  calendar_.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if ((event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0) return false;
        switch (event->keyval) {
          case GDK_KEY_Left:
          case GDK_KEY_KP_Left:
            moveSelection(-1);
            return true;
          case GDK_KEY_Right:
          case GDK_KEY_KP_Right:
            moveSelection(1);
            return true;
          case GDK_KEY_Up:
          case GDK_KEY_KP_Up:
            moveSelection(-7);
            return true;
          case GDK_KEY_Down:
          case GDK_KEY_KP_Down:
            moveSelection(7);
            return true;
          case GDK_KEY_Return:
          case GDK_KEY_KP_Enter:
          case GDK_KEY_ISO_Enter:
            choose();
            return true;
          default:
            return false;
        }
      },
      false);
  body().pack_start(calendar_, Gtk::PACK_SHRINK);
  calendar_.show();
}

void DatePicker::setRange(year_month_day first, year_month_day last) {
  first_ = first;
  last_ = last;
}

void DatePicker::moveSelection(int days) {
  const year_month_day shown = chosenDay(calendar_);
  if (!shown.ok()) return;
  showDay(calendar_, year_month_day{std::chrono::sys_days{shown} + std::chrono::days{days}});
}

Glib::ustring DatePicker::textOf(dates::LocalTime value) const { return DateTimeFormatter::rusDateOnly(value); }

void DatePicker::loadControls() {
  // A value outside the range opens on the nearest allowed day.
  showDay(calendar_, std::clamp(dayOf(value_), first_, last_));
  calendar_.grab_focus();
}

std::optional<dates::LocalTime> DatePicker::readControls() {
  const year_month_day picked = chosenDay(calendar_);
  if (!picked.ok() || picked < first_ || picked > last_) {
    setHint("Выберите день с " + DateTimeFormatter::rusDateOnly(first_) + " по " +
            DateTimeFormatter::rusDateOnly(last_));
    return std::nullopt;
  }
  return dates::LocalTime{local_days{picked}} + (value_ - midnightOf(value_));
}

TimePicker::TimePicker(Gtk::Entry& entry) : PickerPopover(entry, "preferences-system-time-symbolic", "Выбрать время") {
  for (auto* spin : {&hours_, &minutes_}) {
    spin->set_numeric(true);
    spin->set_wrap(true);
    spin->set_width_chars(2);
    spin->set_activates_default(true);
    spin->signal_output().connect(
        [spin] {
          char text[8];
          std::snprintf(text, sizeof text, "%02d", spin->get_value_as_int());
          spin->set_text(text);
          return true;
        },
        false);
  }
  hours_.set_range(0, 23);
  minutes_.set_range(0, 59);
  hours_.set_increments(1, 6);
  minutes_.set_increments(1, 10);
  setAccessibleName(hours_, "Часы");
  setAccessibleName(minutes_, "Минуты");
  row_.pack_start(hours_, Gtk::PACK_SHRINK);
  row_.pack_start(colon_, Gtk::PACK_SHRINK);
  row_.pack_start(minutes_, Gtk::PACK_SHRINK);
  body().pack_start(row_, Gtk::PACK_SHRINK);
  row_.show_all();
  // Enter in a spin button takes the time, as the button does.
  for (auto* spin : {&hours_, &minutes_}) {
    spin->signal_activate().connect([this] { choose(); });
  }
}

Glib::ustring TimePicker::textOf(dates::LocalTime value) const {
  const std::chrono::hh_mm_ss time{floor<std::chrono::minutes>(value - midnightOf(value))};
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()));
  return text;
}

void TimePicker::loadControls() {
  const std::chrono::hh_mm_ss time{floor<std::chrono::minutes>(value_ - midnightOf(value_))};
  hours_.set_value(static_cast<double>(time.hours().count()));
  minutes_.set_value(static_cast<double>(time.minutes().count()));
  hours_.grab_focus();
}

std::optional<dates::LocalTime> TimePicker::readControls() {
  hours_.update();
  minutes_.update();
  return midnightOf(value_) + std::chrono::hours(hours_.get_value_as_int()) +
         std::chrono::minutes(minutes_.get_value_as_int());
}

}  // namespace klemvora
