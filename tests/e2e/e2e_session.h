#pragma once

// The real program driven end to end: started in a session of its own (X
// server, session bus, unlocked keyring; see a11y_test_main.cc), with a
// fresh data folder and the time zone the test asks for, driven through the
// accessibility bus by accessible names, and its files read beside it
// (tenant_files.h). Each step is checked twice: on screen and in the file.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "a11y/a11y_session.h"
#include "e2e/tenant_files.h"

namespace klemvora::testing {

class E2eApp {
 public:
  // The program in time zone `timeZone` (empty: the test's own).
  explicit E2eApp(const std::string& timeZone = "", int width = 1280)
      : session_(width, "", timeZone.empty() ? LauncherProcess::Settings{} : LauncherProcess::Settings{{"TZ", timeZone}}),
        files_(session_.dataHome()) {}

  [[nodiscard]] bool started() const { return session_.started(); }
  [[nodiscard]] AtspiDriver& driver() { return session_.driver(); }
  [[nodiscard]] AppSession& session() { return session_; }
  [[nodiscard]] const TenantFiles& files() const { return files_; }

  // The tree as text, for failure messages.
  [[nodiscard]] std::string tree() { return driver().snapshot().describe(); }

  // Makes an organization through the "+" menu and its dialog; true once its
  // tile shows.
  bool createOrganization(const std::string& name) {
    auto& d = driver();
    return d.activate("Меню добавления") && d.waitForName("Добавить организацию", "push button") &&
           d.activate("Добавить организацию", "push button") && d.waitForFocus("Название") &&
           d.setFocusedText(name) && d.activate("Добавить", "push button") && d.waitForName(name, "push button");
  }

  // Opens the organization's tile from the organization list.
  bool openOrganization(const std::string& name) {
    return driver().activate(name, "push button") &&
           driver().waitForName("Панель управления", {}, std::chrono::seconds(30));
  }

  // Opens a page of the open organization by its sidebar entry.
  bool openPage(const std::string& entry) {
    auto& d = driver();
    if (!d.activate(entry)) return false;
    const auto selected = [&] { return d.query({ATSPI_STATE_SELECTED, ATSPI_STATE_SHOWING}); };
    if (!selected()) return d.waitFor([&](const Node& node) { return node.selected && node.name == entry; });
    return AtspiDriver::waitUntil([&] { return selected()->find(entry) != nullptr; });
  }

  // Picks `day` in the date field named `field` with the keys of its
  // calendar, as a keyboard user does: Space opens it on the day the field
  // shows, each arrow moves the chosen day (Up and Down a week, Left and
  // Right a day) and Enter takes it. The calendar tells nothing of its days
  // on the bus, so the presses are counted from the day the field shows and
  // the field read back once the calendar has closed; a second round mends
  // a press the program did not get.
  bool pickDate(const std::string& field, std::chrono::year_month_day day) {
    using namespace std::chrono;
    auto& d = driver();
    std::optional<year_month_day> shown = parseDay(d.textOf(field).value_or(""));
    for (int round = 0; round < 2 && shown != day; ++round) {
      if (!d.focus(field)) return false;
      d.key(XK_space);
      if (!d.waitForFocus("Календарь")) {
        ADD_FAILURE() << "the calendar of " << field << " did not open:\n" << tree();
        return false;
      }
      // An empty field opens its calendar on today.
      const int steps = static_cast<int>((sys_days{day} - sys_days{shown.value_or(today())}).count());
      d.repeat(XK_Down, steps / 7);
      d.repeat(XK_Up, -steps / 7);
      d.repeat(XK_Right, steps % 7);
      d.repeat(XK_Left, -(steps % 7));
      d.key(XK_Return);
      // Closed when a day inside the field's range was taken; a day outside
      // it keeps the calendar open with the allowed range named.
      if (!AtspiDriver::waitUntil([&] { return !d.shows("Календарь", "calendar"); })) {
        ADD_FAILURE() << "the calendar of " << field << " did not take a day:\n" << tree();
        d.key(XK_Escape);
        return false;
      }
      AtspiDriver::waitUntil([&] { return (shown = parseDay(d.textOf(field).value_or(""))) == day; },
                             std::chrono::seconds(2));
    }
    if (shown != day) ADD_FAILURE() << field << " shows " << d.textOf(field).value_or("nothing");
    return shown == day;
  }

  // "dd.MM.yyyy" read back, or none.
  static std::optional<std::chrono::year_month_day> parseDay(const std::string& text) {
    int dd = 0;
    int mm = 0;
    int yyyy = 0;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d", &dd, &mm, &yyyy) != 3) return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(yyyy), std::chrono::month(static_cast<unsigned>(mm)),
                                          std::chrono::day(static_cast<unsigned>(dd))};
    return day.ok() ? std::optional(day) : std::nullopt;
  }

  // Today in the test's time zone.
  static std::chrono::year_month_day today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                       std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  }

  // Rows of the organization's file.
  [[nodiscard]] Rows rows(const std::string& organization, const std::string& sql) const {
    return files_.tenant(organization, sql);
  }

  // Waits (the program writes on its own loop) until the organization's
  // file gives `expected` for `sql`; true when it does.
  bool waitForRows(const std::string& organization, const std::string& sql, const Rows& expected,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Rows last;
    const bool same = AtspiDriver::waitUntil(
        [&] {
          last = files_.tenant(organization, sql);
          return last == expected;
        },
        timeout);
    if (!same) {
      ADD_FAILURE() << "the file gives for\n  " << sql << "\n" << describeRows(last) << "and not\n"
                    << describeRows(expected);
    }
    return same;
  }

 private:
  AppSession session_;
  TenantFiles files_;
};

// The zones the scenarios run in, as test parameters: one whose clocks
// change within the scenarios' dates and one far ahead of UTC, where
// today's class is today's in the program's zone too.
struct Zone {
  const char* name;
  const char* tz;
};

inline auto scenarioZones() {
  return ::testing::Values(Zone{"Berlin", "Europe/Berlin"}, Zone{"Auckland", "Pacific/Auckland"});
}

inline std::string zoneName(const ::testing::TestParamInfo<Zone>& info) { return info.param.name; }

}  // namespace klemvora::testing
