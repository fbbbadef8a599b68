// The date and time pickers driven from the keyboard, as a user without a
// mouse opens and answers them.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "app_fixture.h"
#include "core/presentation/widgets/app_icon_button.h"
#include "core/presentation/widgets/date_time_pickers.h"
#include "ui_support.h"

namespace klemvora {
namespace {

using namespace std::chrono;
using testing::settle;

dates::LocalTime at(year_month_day day, int hour, int minute, int second = 0) {
  return dates::LocalTime{local_days{day}} + hours(hour) + minutes(minute) + seconds(second);
}

void press(Gtk::Widget& widget, guint key) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  event->key.keyval = key;
  event->key.send_event = TRUE;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
  settle();
}

// With KV_SHOT_DIR set, a picture of the window with its open picker.
void maybeShoot(Gtk::Window& window, const std::string& name) {
  const char* dir = g_getenv("KV_SHOT_DIR");
  if (dir == nullptr) return;
  g_mkdir_with_parents(dir, 0755);
  settle();
  testing::savePicture(window, std::string(dir) + "/" + name + ".png");
}

struct PickerWindow {
  PickerWindow() {
    box.pack_start(dateEntry);
    box.pack_start(timeEntry);
    window.set_default_size(420, 420);
    box.set_valign(Gtk::ALIGN_START);
    window.add(box);
    window.show_all();
    date.setValue(at(2024y / March / 5, 18, 30));
    time.setValue(at(2024y / March / 5, 18, 30));
    settle();
  }
  ~PickerWindow() {
    window.remove();
    settle();
  }
  Gtk::Window window;
  Gtk::Box box{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry dateEntry;
  Gtk::Entry timeEntry;
  DatePicker date{dateEntry, 2020y / January / 1, 2024y / March / 20};
  TimePicker time{timeEntry};
};

// Enter opens the calendar on the shown day; a day within the range replaces
// the date and keeps the time; a day after the last is refused with the
// range named, and the value stays.
TEST(DatePicker, ChoosesADayWithinItsRangeAndKeepsTheTime) {
  PickerWindow w;
  EXPECT_EQ(w.dateEntry.get_text(), "05.03.2024");
  EXPECT_FALSE(w.dateEntry.get_editable());
  std::vector<dates::LocalTime> chosen;
  w.date.signalChosen().connect([&](dates::LocalTime v) { chosen.push_back(v); });

  w.dateEntry.grab_focus();
  w.dateEntry.activate();
  settle();
  ASSERT_TRUE(w.date.isOpen());
  guint year = 0, month = 0, day = 0;
  w.date.calendar().get_date(year, month, day);
  EXPECT_EQ(std::tuple(year, month, day), std::tuple(2024u, 2u, 5u));
  EXPECT_EQ(accessibleName(w.date.calendar()), "Календарь");
  maybeShoot(w.window, "date-picker");

  w.date.calendar().select_day(21);
  w.date.chooseButton().clicked();
  settle();
  EXPECT_TRUE(w.date.isOpen()) << "a day after the last is refused";
  EXPECT_NE(testing::findLabel(w.date.content(), "Выберите день с 01.01.2020 по 20.03.2024"), nullptr);
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(w.date.value(), at(2024y / March / 5, 18, 30));

  w.date.calendar().select_day(20);
  w.date.chooseButton().clicked();
  settle();
  EXPECT_FALSE(w.date.isOpen());
  EXPECT_EQ(w.dateEntry.get_text(), "20.03.2024");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], at(2024y / March / 20, 18, 30));
}

// Leaving the popover without choosing changes nothing, and the field that
// opened it has the focus again.
TEST(DatePicker, DismissingKeepsTheValue) {
  PickerWindow w;
  w.dateEntry.grab_focus();
  w.date.open();
  settle();
  w.date.calendar().select_day(1);
  w.date.dismiss();
  settle();
  EXPECT_EQ(w.date.value(), at(2024y / March / 5, 18, 30));
  EXPECT_EQ(w.dateEntry.get_text(), "05.03.2024");
  EXPECT_EQ(w.window.get_focus(), &w.dateEntry);
}

// Keys alone: the arrows move the chosen day (not only the calendar's focus
// box), Enter takes it, and the focus is back on the field.
TEST(DatePicker, ArrowsAndEnterChooseTheDayAndGiveTheFocusBack) {
  PickerWindow w;
  std::vector<dates::LocalTime> chosen;
  w.date.signalChosen().connect([&](dates::LocalTime v) { chosen.push_back(v); });
  w.dateEntry.grab_focus();
  w.dateEntry.activate();
  settle();
  ASSERT_TRUE(w.date.isOpen());
  Gtk::Calendar& calendar = w.date.calendar();
  press(calendar, GDK_KEY_Right);
  press(calendar, GDK_KEY_Down);
  guint year = 0, month = 0, day = 0;
  calendar.get_date(year, month, day);
  EXPECT_EQ(std::tuple(year, month, day), std::tuple(2024u, 2u, 13u)) << "one day on, then one week";
  press(calendar, GDK_KEY_Return);
  EXPECT_FALSE(w.date.isOpen());
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], at(2024y / March / 13, 18, 30));
  EXPECT_EQ(w.window.get_focus(), &w.dateEntry);
}

// Space opens the time picker on the shown time; Enter in the minutes takes
// the hour and minute, zeroes the seconds and keeps the day.
TEST(TimePicker, ChoosesHourAndMinuteAndKeepsTheDay) {
  PickerWindow w;
  w.time.setValue(at(2024y / March / 5, 18, 30, 42));
  EXPECT_EQ(w.timeEntry.get_text(), "18:30");
  w.timeEntry.grab_focus();
  press(w.timeEntry, GDK_KEY_space);
  ASSERT_TRUE(w.time.isOpen());
  EXPECT_EQ(w.time.hours().get_value_as_int(), 18);
  EXPECT_EQ(w.time.minutes().get_value_as_int(), 30);
  EXPECT_EQ(accessibleName(w.time.hours()), "Часы");
  EXPECT_EQ(accessibleName(w.time.minutes()), "Минуты");
  maybeShoot(w.window, "time-picker");

  w.time.hours().set_text("7");
  w.time.minutes().set_text("5");
  w.time.minutes().activate();
  settle();
  EXPECT_FALSE(w.time.isOpen());
  EXPECT_EQ(w.time.value(), at(2024y / March / 5, 7, 5));
  EXPECT_EQ(w.timeEntry.get_text(), "07:05");
  EXPECT_EQ(w.window.get_focus(), &w.timeEntry) << "the focus is back on the field";
}

}  // namespace
}  // namespace klemvora
