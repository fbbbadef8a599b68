#pragma once

// The real program for one test: its own data folder, found on the
// accessibility bus, its window given the keyboard (there is no window
// manager on the test's X server) and the width the test asks for.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "atspi_driver.h"
#include "launcher/launcher_process.h"
#include "support/temp_dir.h"

namespace klemvora::testing {

inline constexpr const char* kFirstOrganization = "Студия танца";
inline constexpr const char* kSecondOrganization = "Школа рисования";

class AppSession {
 public:
  // `extra` adds to or replaces the program's environment (a time zone).
  explicit AppSession(int width = 1280, const std::string& startLocation = "",
                      const LauncherProcess::Settings& extra = {})
      : process_({}, settings(home_, startLocation, extra)) {
    if (!driver_.attach(process_.pid())) return;
    started_ = resize(width);
  }

  // Gives the window this width (and the keyboard); true once it has it.
  bool resize(int width) {
    Display* display = driver_.display();
    if (display == nullptr) return false;
    Window window = 0;
    if (!AtspiDriver::waitUntil([&] { return (window = findWindow()) != 0; }, std::chrono::seconds(30))) return false;
    XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(width), 720);
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    // The layout follows the new width once the window has it.
    const bool done = AtspiDriver::waitUntil(
        [&] {
          XWindowAttributes attributes;
          return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width == width;
        },
        std::chrono::seconds(10));
    AtspiDriver::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    return done;
  }

  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] AtspiDriver& driver() { return driver_; }
  // The program's XDG_DATA_HOME: its files live in KV_APP_ID under it.
  [[nodiscard]] std::string dataHome() const { return home_.file("data"); }

  // Two organizations, made through the add dialog.
  bool addTwoOrganizations() {
    for (const char* name : {kFirstOrganization, kSecondOrganization}) {
      if (!driver_.activate("Меню добавления") || !driver_.waitForName("Добавить организацию", "push button") ||
          !driver_.activate("Добавить организацию", "push button") || !driver_.waitForFocus("Название") ||
          !driver_.setFocusedText(name) || !driver_.activate("Добавить", "push button") ||
          !driver_.waitForName(name, "push button")) {
        ADD_FAILURE() << "could not add " << name << ":\n" << driver_.snapshot().describe();
        return false;
      }
    }
    return true;
  }

 private:
  static LauncherProcess::Settings settings(const TempDir& home, const std::string& startLocation,
                                           const LauncherProcess::Settings& extra) {
    LauncherProcess::Settings settings{{"XDG_DATA_HOME", home.file("data")},
                                       {"XDG_CONFIG_HOME", home.file("config")},
                                       {"GTK_THEME", "Adwaita"}};
    if (!startLocation.empty()) settings.emplace_back("KV_TEST_START_LOCATION", startLocation);
    settings.insert(settings.end(), extra.begin(), extra.end());
    return settings;
  }

  // The program's top window, found by its process id.
  Window findWindow() {
    Display* display = driver_.display();
    Window root = DefaultRootWindow(display);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (windowPid(display, children[i]) == process_.pid() &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      if (children != nullptr) XFree(children);
    }
    return found;
  }

  TempDir home_;
  LauncherProcess process_;
  AtspiDriver driver_;
  bool started_ = false;
};

}  // namespace klemvora::testing
