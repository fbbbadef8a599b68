// Time from starting a program to its window being mapped, for the launcher
// and for a minimal GTK 3 program, run alternately on the same X server.
//
//   startup_bench <runs> <launcher> <minimal_window>
//
// The launcher needs a reachable secret store; run it inside
// scripts/with-test-session.sh (bench/run_startup_bench.sh does). Any two
// programs compare the same way: two builds of the launcher, say, to see
// whether a change to its start-up helps more than the noise.

#include <X11/Xlib.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

unsigned long pidOf(Display* display, Window window) {
  Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, remaining = 0;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, AnyPropertyType, &type, &format, &items,
                         &remaining, &data) == Success &&
      data != nullptr) {
    if (items == 1) pid = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return pid;
}

// Milliseconds from spawning `program` to the map of its top-level window.
double timeToWindow(Display* display, const std::string& program, const std::string& dataHome) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_DATA_HOME", dataHome.c_str(), TRUE);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  GPid pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (!g_spawn_async(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr)) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  g_strfreev(env);
  double elapsed = -1;
  while (elapsed < 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify &&
        pidOf(display, event.xmap.window) == static_cast<unsigned long>(pid)) {
      elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  return elapsed;
}

// The value below which `share` of the values lie (nearest rank).
double quantile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <runs> <launcher> <minimal_window>\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  if (runs < 1) {
    std::fprintf(stderr, "runs must be at least 1\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  gchar* dataHome = g_dir_make_tmp("kv-bench-XXXXXX", nullptr);
  // One start first, so every measured start opens an existing installation.
  timeToWindow(display, argv[2], dataHome);
  std::vector<double> launcher, minimal;
  for (int i = 0; i < runs; ++i) {
    launcher.push_back(timeToWindow(display, argv[2], dataHome));
    minimal.push_back(timeToWindow(display, argv[3], dataHome));
  }
  const double l = median(launcher);
  const double m = median(minimal);
  std::printf("time to window, median of %d runs\n", runs);
  std::printf("  launcher        %8.1f ms\n", l);
  std::printf("  minimal GTK 3   %8.1f ms\n", m);
  std::printf("  ratio           %8.2f (target <= 1.50)\n", l / m);
  // Each launcher start against the minimal start right after it: the spread
  // shows how much of a difference the machine's noise alone makes.
  std::vector<double> paired;
  for (size_t i = 0; i < launcher.size(); ++i) paired.push_back(launcher[i] / minimal[i]);
  std::printf("  paired ratios   %8.2f median, middle half %.2f to %.2f\n", median(paired), quantile(paired, 0.25),
              quantile(paired, 0.75));
  // The launcher's installation, database and all, goes with the run.
  std::error_code ignored;
  std::filesystem::remove_all(dataHome, ignored);
  g_free(dataHome);
  XCloseDisplay(display);
  return 0;
}
