#pragma once

// The real launcher started from a test, and which program owns a window on
// the test's X server (other tests' windows share it).

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <string>
#include <utility>
#include <vector>

namespace klemvora::testing {

// The launcher started with `arguments`, in the test's environment changed by
// `settings`; ended and reaped when the object goes.
class LauncherProcess {
 public:
  using Settings = std::vector<std::pair<std::string, std::string>>;

  LauncherProcess(std::vector<std::string> arguments, const Settings& settings) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KV_LAUNCHER_PATH));
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    gchar** env = g_get_environ();
    for (const auto& [name, value] : settings) env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    for (const auto& [name, value] : settings) {
      if (name == "XDG_CONFIG_HOME") turnOffAutomaticUpdateCheck(value);
    }
    // GTK keeps caches for the life of the process; what it leaves at exit is not ours to judge here.
    env = g_environ_setenv(env, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
    g_autoptr(GError) error = nullptr;
    // The launcher ends with the test, even one that crashed.
    auto dieWithParent = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); };
    if (!g_spawn_async(nullptr, argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, dieWithParent, nullptr, &pid_,
                       &error)) {
      ADD_FAILURE() << "cannot start the launcher: " << error->message;
    }
    g_strfreev(env);
  }
  // The real program must not ask the makers' server from a test: its
  // preferences start with the automatic update check off, unless the test
  // wrote preferences of its own.
  static void turnOffAutomaticUpdateCheck(const std::string& configHome) {
    const std::string folder = configHome + "/" KV_APP_ID;
    const std::string file = folder + "/preferences.ini";
    g_mkdir_with_parents(folder.c_str(), 0700);
    if (g_file_test(file.c_str(), G_FILE_TEST_EXISTS)) return;
    if (!g_file_set_contents(file.c_str(), "[preferences]\nupdate_auto_check=false\n", -1, nullptr)) {
      ADD_FAILURE() << "cannot write " << file;
    }
  }

  ~LauncherProcess() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitForExit();
  }
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  [[nodiscard]] unsigned long pid() const { return static_cast<unsigned long>(pid_); }

  // Waits for the program to end; its exit status, or -1 when a signal ended it.
  int waitForExit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    g_spawn_close_pid(pid_);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  GPid pid_ = 0;
};

// The process that owns `window` by its _NET_WM_PID, or 0 when it does not say.
inline unsigned long windowPid(Display* display, Window window) {
  Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    if (count == 1) pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return pid;
}

}  // namespace klemvora::testing
