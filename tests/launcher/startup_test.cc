// Start-up of the real program: the system key from the desktop's secret
// store (the test command runs a private keyring), the same key on the next
// start, and a clear error page, never a missing window, when the store
// cannot be reached.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace klemvora {
namespace {

class Start {
 public:
  Start(const testing::TempDir& home, bool keyring_reachable) : state_file_(home.file("state")) {
    g_unlink(state_file_.c_str());
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, "KV_TEST_STATE_FILE", state_file_.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_DATA_HOME", home.file("data").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CONFIG_HOME", home.file("config").c_str(), TRUE);
    env = g_environ_setenv(env, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
    if (!keyring_reachable) {
      env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.file("no-bus")).c_str(), TRUE);
    }
    char* argv[] = {const_cast<char*>(KV_LAUNCHER_PATH), nullptr};
    auto die_with_parent = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); };
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, die_with_parent, nullptr, &pid_, &error)) {
      ADD_FAILURE() << error->message;
    }
    g_strfreev(env);
  }
  ~Start() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    wait_for_exit();
  }
  Start(const Start&) = delete;
  Start& operator=(const Start&) = delete;

  // What the application reported: "started <location>" or "error <reason>".
  std::string state(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      gchar* contents = nullptr;
      if (g_file_get_contents(state_file_.c_str(), &contents, nullptr, nullptr)) {
        std::string text = contents;
        g_free(contents);
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "(nothing reported)";
  }

  [[nodiscard]] unsigned long pid() const { return static_cast<unsigned long>(pid_); }

  int wait_for_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string state_file_;
  GPid pid_ = 0;
};

TEST(StartUp, FirstStartMakesTheKeyAndTheNextStartOpensWithIt) {
  testing::TempDir home;
  {
    Start first(home, true);
    EXPECT_EQ(first.state(), "started /");
  }
  const std::string system_db = home.file("data") + "/" KV_APP_ID "/system_db.sqlite";
  ASSERT_TRUE(g_file_test(system_db.c_str(), G_FILE_TEST_EXISTS)) << system_db;
  {
    Start second(home, true);
    EXPECT_EQ(second.state(), "started /") << "the second start must read the same key";
  }
}

// Sends the window manager's "close" to the program's window.
bool close_window_of(Display* display, unsigned long pid) {
  Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root_return = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  bool sent = false;
  XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count);
  for (unsigned int i = 0; i < count && !sent; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], net_wm_pid, 0, 1, False, AnyPropertyType, &type, &format, &items,
                           &remaining, &data) != Success || data == nullptr) {
      continue;
    }
    const unsigned long owner = items == 1 ? *reinterpret_cast<unsigned long*>(data) : 0;
    XFree(data);
    XWindowAttributes attributes;
    if (owner != pid || !XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable) {
      continue;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = children[i];
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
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
    closed = close_window_of(display, start.pid());
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  ASSERT_TRUE(closed) << "the error page's window never appeared";
  EXPECT_EQ(start.wait_for_exit(), 1) << "a start that failed ends with a failure status";
}

}  // namespace
}  // namespace klemvora
