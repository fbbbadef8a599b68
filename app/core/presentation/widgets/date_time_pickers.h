#pragma once

// The two pickers of date-time fields. Each turns a read-only entry into a
// field that opens a small popover: a calendar for the day, or hour and
// minute spin buttons for the time. Pressing the entry, its icon, Enter or
// Space opens it; "Выбрать" takes the choice, Escape or a click elsewhere
// leaves the value as it was. The value is a wall-clock reading: the date
// picker keeps its time of day and the time picker its day.

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/utils/date_extensions.h"

namespace klemvora {

// Trackable: a drop queued for the next turn of the loop goes with it.
class PickerPopover : public sigc::trackable {
 public:
  PickerPopover(const PickerPopover&) = delete;
  PickerPopover& operator=(const PickerPopover&) = delete;
  virtual ~PickerPopover();

  [[nodiscard]] dates::LocalTime value() const { return value_; }
  // Shows `value` without telling the listeners.
  void setValue(dates::LocalTime value);
  // The value the popover opens on, while the entry stays as it is (an
  // empty filter field opens on today).
  void setOpeningValue(dates::LocalTime value) { value_ = value; }
  // A chosen value, already shown.
  sigc::signal<void(dates::LocalTime)>& signalChosen() { return chosen_; }

  void open();
  [[nodiscard]] bool isOpen() const { return popover_ != nullptr && popover_->get_visible(); }
  // Closes it as Escape or a click elsewhere does: nothing chosen.
  void dismiss();
  // What the popover shows: the controls, the hint and "Выбрать".
  [[nodiscard]] Gtk::Box& content() { return body_; }
  [[nodiscard]] Gtk::Button& chooseButton() { return choose_; }

 protected:
  PickerPopover(Gtk::Entry& entry, const Glib::ustring& iconName, const Glib::ustring& purpose);

  // The entry's text for `value`.
  [[nodiscard]] virtual Glib::ustring textOf(dates::LocalTime value) const = 0;
  // Puts the value into the popover's controls before it shows.
  virtual void loadControls() = 0;
  // The value the controls hold, or none (the reason is shown) when it is
  // not allowed.
  [[nodiscard]] virtual std::optional<dates::LocalTime> readControls() = 0;

  void choose();
  [[nodiscard]] Gtk::Box& body() { return body_; }
  void setHint(const Glib::ustring& text);

  Gtk::Entry& entry_;
  dates::LocalTime value_{};

 private:
  void dropPopover();
  void dropIfClosed();

  // Made on each opening and dropped once closed: a popover left tied to an
  // entry that leaves its window (a sheet taken off the screen) is torn down
  // twice by the toolkit.
  std::unique_ptr<Gtk::Popover> popover_;
  Glib::ustring purpose_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Label hint_;
  Gtk::Button choose_{"Выбрать"};
  sigc::signal<void(dates::LocalTime)> chosen_;
};

// A day from `first` to `last`, both inclusive; a day outside them is
// refused with the allowed range named. A value outside them opens the
// calendar on the nearest of the two.
class DatePicker : public PickerPopover {
 public:
  DatePicker(Gtk::Entry& entry, std::chrono::year_month_day first, std::chrono::year_month_day last);

  void setRange(std::chrono::year_month_day first, std::chrono::year_month_day last);
  [[nodiscard]] Gtk::Calendar& calendar() { return calendar_; }

 protected:
  [[nodiscard]] Glib::ustring textOf(dates::LocalTime value) const override;
  void loadControls() override;
  [[nodiscard]] std::optional<dates::LocalTime> readControls() override;

 private:
  // Chooses the day `days` after the one chosen in the calendar.
  void moveSelection(int days);

  std::chrono::year_month_day first_;
  std::chrono::year_month_day last_;
  Gtk::Calendar calendar_;
};

// An hour and a minute; the seconds become zero.
class TimePicker : public PickerPopover {
 public:
  explicit TimePicker(Gtk::Entry& entry);

  [[nodiscard]] Gtk::SpinButton& hours() { return hours_; }
  [[nodiscard]] Gtk::SpinButton& minutes() { return minutes_; }

 protected:
  [[nodiscard]] Glib::ustring textOf(dates::LocalTime value) const override;
  void loadControls() override;
  [[nodiscard]] std::optional<dates::LocalTime> readControls() override;

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::SpinButton hours_;
  Gtk::Label colon_{":"};
  Gtk::SpinButton minutes_;
};

// The calendar day of a wall-clock reading.
[[nodiscard]] std::chrono::year_month_day dayOf(dates::LocalTime value);

}  // namespace klemvora
