// Start-up of the real program: the system key from the desktop's secret
// store (the test command runs a private keyring), the same key on the next
// start, and a clear error page, never a missing window, when the store
// cannot be reached.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "launcher/launcher_process.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

// The program with its data under `home`. Without `keyringReachable` its
// session bus address leads nowhere, so the secret store cannot be reached.
class Start : public testing::LauncherProcess {
 public:
  Start(const testing::TempDir& home, bool keyringReachable)
      : LauncherProcess({}, settings(home, keyringReachable)), stateFile_(home.file("state")) {}

  // What the application reported: "started <location>" or "error <reason>".
  std::string state(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      gchar* contents = nullptr;
      if (g_file_get_contents(stateFile_.c_str(), &contents, nullptr, nullptr)) {
        std::string text = contents;
        g_free(contents);
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(nothing reported)";
  }

 private:
  static Settings settings(const testing::TempDir& home, bool keyringReachable) {
    // Removed before the start: a report left by an earlier start is not this one's.
    g_unlink(home.file("state").c_str());
    Settings settings{{"KV_TEST_STATE_FILE", home.file("state")},
                      {"XDG_DATA_HOME", home.file("data")},
                      {"XDG_CONFIG_HOME", home.file("config")}};
    if (!keyringReachable) settings.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.file("no-bus"));
    return settings;
  }

  std::string stateFile_;
};

TEST(StartUp, FirstStartMakesTheKeyAndTheNextStartOpensWithIt) {
  testing::TempDir home;
  {
    Start first(home, true);
    EXPECT_EQ(first.state(), "started /");
  }
  const std::string systemDb = home.file("data") + "/" KV_APP_ID "/system_db.sqlite";
  ASSERT_TRUE(g_file_test(systemDb.c_str(), G_FILE_TEST_EXISTS)) << systemDb;
  {
    Start second(home, true);
    EXPECT_EQ(second.state(), "started /") << "the second start must read the same key";
  }
}

// Sends the window manager's "close" to the program's window.
bool closeWindowOf(Display* display, unsigned long pid) {
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  bool sent = false;
  XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count);
  for (unsigned int i = 0; i < count && !sent; ++i) {
    XWindowAttributes attributes;
    if (testing::windowPid(display, children[i]) != pid || !XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = children[i];
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, children[i], False, NoEventMask, &event);
    XFlush(display);
    sent = true;
  }
  if (children != nullptr) XFree(children);
  return sent;
}

TEST(StartUp, UnreachableKeyStoreShowsTheErrorAndClosingFails) {
  testing::TempDir home;
  Start start(home, false);
  const std::string state = start.state();
  EXPECT_TRUE(g_str_has_prefix(state.c_str(), "error ")) << state;

  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X server: run under xvfb-run, as the test command does";
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {
    closed = closeWindowOf(display, start.pid());
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  ASSERT_TRUE(closed) << "the error page's window never appeared";
  EXPECT_EQ(start.waitForExit(), 1) << "a start that failed ends with a failure status";
}

}  // namespace
}  // namespace klemvora
