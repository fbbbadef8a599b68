// Start-up as the user sees it, from starting a program to three moments:
//  - map: its top-level window mapped (seen on the X server);
//  - frame: its first frame drawn;
//  - content: the organization list drawn with its rows or its empty banner;
// and its peak memory (VmHWM) at content. The programs report frame and
// content through the descriptor KV_STARTUP_PROBE_FD names (engine/startup_probe.h).
//
//   startup_bench <rounds> <launcher> <anchor> <minimal window> <seeder> [many]
//
// Measured, round by round, each once a round in a turning order:
//  - the launcher with one organization, and with `many` (200 unless given);
//  - the anchor (bench/startup_anchor: gtkmm with the same first page and its
//    data at hand, no key store, database or providers), one row and `many`;
//  - the minimal GTK 3 program, for context.
// Two warm-up rounds first, then `rounds` measured ones; medians, and the
// paired ratios (each round's two starts against each other) with their spread.
// The launcher needs a reachable secret store: run it inside
// scripts/with-test-session.sh (bench/run_startup_bench.sh does).
// With KV_STARTUP_SMAPS set, it also prints where the memory of the launcher
// and of the anchor (one row each) lies at content in the last round: resident
// and private dirty kilobytes by mapping, from /proc/<pid>/smaps.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kWarmUpRounds = 2;
// A start that has shown no content by then counts as hung.
constexpr double kGiveUpMs = 15000;

double nowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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

// The process's peak resident memory in MiB, 0 when unreadable.
double peakMemoryMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return 0;
}

// Resident and private dirty kilobytes of one mapping's pages.
struct Resident {
  long rss = 0, privateDirty = 0;
};

// The process's resident memory by mapping: a file by its name, anonymous
// memory as one entry ("[anon]"), the heap and the stacks as the kernel names them.
std::map<std::string, Resident> residentByMapping(pid_t pid) {
  std::map<std::string, Resident> byName;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line, name;
  while (std::getline(smaps, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.find(' ') < colon) {
      // A mapping's header: address range, permissions, offset, device, inode, then the name if any.
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "[anon]";
      if (name[0] == '/') name = std::filesystem::path(name).filename().string();
      continue;
    }
    const long kb = std::strtol(line.c_str() + colon + 1, nullptr, 10);
    if (line.rfind("Rss:", 0) == 0) byName[name].rss += kb;
    if (line.rfind("Private_Dirty:", 0) == 0) byName[name].privateDirty += kb;
  }
  return byName;
}

// The mappings where the two programs differ most, side by side, in resident kilobytes.
void printResident(const std::map<std::string, Resident>& ours, const std::map<std::string, Resident>& anchor) {
  std::vector<std::pair<long, std::string>> order;
  std::map<std::string, bool> seen;
  Resident oursTotal, anchorTotal;
  for (const auto* side : {&ours, &anchor}) {
    for (const auto& [name, r] : *side) {
      if (seen.emplace(name, true).second) {
        const long a = ours.count(name) ? ours.at(name).rss : 0, b = anchor.count(name) ? anchor.at(name).rss : 0;
        order.emplace_back(-std::abs(a - b), name);
      }
    }
  }
  for (const auto& [name, r] : ours) oursTotal.rss += r.rss, oursTotal.privateDirty += r.privateDirty;
  for (const auto& [name, r] : anchor) anchorTotal.rss += r.rss, anchorTotal.privateDirty += r.privateDirty;
  std::sort(order.begin(), order.end());
  std::printf("resident at content, last round (kB): launcher rss / private dirty, anchor rss / private dirty\n");
  std::printf("  %-36s %7ld %7ld   %7ld %7ld\n", "all", oursTotal.rss, oursTotal.privateDirty, anchorTotal.rss,
              anchorTotal.privateDirty);
  for (size_t i = 0; i < order.size() && i < 25; ++i) {
    const std::string& name = order[i].second;
    const Resident a = ours.count(name) ? ours.at(name) : Resident{}, b = anchor.count(name) ? anchor.at(name) : Resident{};
    std::printf("  %-36s %7ld %7ld   %7ld %7ld\n", name.c_str(), a.rss, a.privateDirty, b.rss, b.privateDirty);
  }
}

struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::string dataHome;  // empty: the bench's own environment
};

struct Start {
  double map = -1, frame = -1, content = -1, memory = 0;
  // Moments on the way the launcher reports besides (the key, the database).
  std::map<std::string, double> steps;
  // Filled only when KV_STARTUP_SMAPS is set.
  std::map<std::string, Resident> resident;
  [[nodiscard]] bool complete() const { return map >= 0 && frame >= 0 && content >= 0; }
};

Start startOnce(Display* display, const Program& program) {
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, True);
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  // Above the child's descriptor 3, so the dup below always clears close-on-exec.
  const int readEnd = fcntl(fds[0], F_DUPFD_CLOEXEC, 10);
  const int writeEnd = fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  close(fds[0]);
  close(fds[1]);

  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "KV_STARTUP_PROBE_FD", "3", TRUE);
  if (!program.dataHome.empty()) env = g_environ_setenv(env, "XDG_DATA_HOME", program.dataHome.c_str(), TRUE);
  std::vector<char*> argv;
  for (const std::string& arg : program.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, 3);

  Start result;
  pid_t pid = 0;
  const double start = nowMs();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  g_strfreev(env);
  close(writeEnd);

  std::string pending;
  bool pipeOpen = true;
  while (!result.complete() && nowMs() - start < kGiveUpMs) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && result.map < 0 &&
          pidOf(display, event.xmap.window) == static_cast<unsigned long>(pid)) {
        result.map = nowMs() - start;
      }
    }
    pollfd polls[2] = {{ConnectionNumber(display), POLLIN, 0}, {pipeOpen ? readEnd : -1, POLLIN, 0}};
    poll(polls, 2, 50);
    if (pipeOpen && (polls[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[256];
      const ssize_t got = read(readEnd, buffer, sizeof buffer);
      if (got <= 0) {
        pipeOpen = false;
      } else {
        pending.append(buffer, static_cast<size_t>(got));
      }
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string line = pending.substr(0, end);
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const double at = std::strtod(line.c_str() + space + 1, nullptr) / 1e6 - start;
        const std::string moment = line.substr(0, space);
        if (moment == "frame" && result.frame < 0) {
          result.frame = at;
        } else if (moment == "content" && result.content < 0) {
          result.content = at;
          result.memory = peakMemoryMiB(pid);
          if (g_getenv("KV_STARTUP_SMAPS") != nullptr) result.resident = residentByMapping(pid);
        } else if (moment != "frame" && moment != "content") {
          result.steps.emplace(moment, at);
        }
      }
    }
  }
  close(readEnd);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

// The value below which `share` of the values lie (nearest rank).
double quantile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

using Moment = double Start::*;

std::vector<double> column(const std::vector<Start>& starts, Moment moment) {
  std::vector<double> values;
  for (const Start& s : starts) {
    if (s.complete()) values.push_back(s.*moment);
  }
  return values;
}

void printRatio(const char* name, const std::vector<Start>& over, const std::vector<Start>& under, Moment moment,
                const char* target) {
  std::vector<double> paired;
  for (size_t i = 0; i < over.size() && i < under.size(); ++i) {
    if (over[i].complete() && under[i].complete() && under[i].*moment > 0) {
      paired.push_back(over[i].*moment / under[i].*moment);
    }
  }
  std::printf("  %-34s %5.2f   middle half %.2f-%.2f, all %.2f-%.2f %s\n", name,
              median(column(over, moment)) / median(column(under, moment)), quantile(paired, 0.25),
              quantile(paired, 0.75), quantile(paired, 0), quantile(paired, 1), target);
}

std::string makeHome() {
  gchar* dir = g_dir_make_tmp("kv-startup-XXXXXX", nullptr);
  std::string path = dir;
  g_free(dir);
  return path;
}

void seed(const std::string& seeder, const std::string& home, int count) {
  const std::string command = seeder + " " + home + " " + std::to_string(count);
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "seeding %s failed\n", home.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s <rounds> <launcher> <anchor> <minimal window> <seeder> [many]\n", argv[0]);
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int many = argc == 7 ? std::atoi(argv[6]) : 200;
  if (rounds < 1 || many < 2) {
    std::fprintf(stderr, "rounds must be at least 1, many at least 2\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  const std::string manyText = std::to_string(many);
  const std::string oneHome = makeHome(), manyHome = makeHome();
  const std::vector<Program> programs = {
      {"launcher, 1 organization", {argv[2]}, oneHome},
      {"launcher, " + manyText + " organizations", {argv[2]}, manyHome},
      {"anchor, 1 row", {argv[3], "1"}, ""},
      {"anchor, " + manyText + " rows", {argv[3], manyText}, ""},
      {"minimal GTK 3", {argv[4]}, ""},
  };
  // One start in each installation makes its key and its system database,
  // which then get their organizations.
  startOnce(display, programs[0]);
  startOnce(display, programs[1]);
  seed(argv[5], oneHome, 1);
  seed(argv[5], manyHome, many);

  std::map<size_t, std::vector<Start>> starts;
  int hung = 0;
  for (int round = 0; round < kWarmUpRounds + rounds; ++round) {
    for (size_t k = 0; k < programs.size(); ++k) {
      // A turning order, so no program always follows the same one.
      const size_t which = (k + static_cast<size_t>(round)) % programs.size();
      const Start s = startOnce(display, programs[which]);
      if (round < kWarmUpRounds) continue;
      if (!s.complete()) {
        ++hung;
        std::fprintf(stderr, "%s: no %s within %.0f ms\n", programs[which].label.c_str(),
                     s.map < 0 ? "window" : s.frame < 0 ? "frame" : "content", kGiveUpMs);
      }
      starts[which].push_back(s);
    }
  }

  std::printf("start-up, medians of %d rounds after %d warm-up rounds (ms from spawn; peak memory at content)\n",
              rounds, kWarmUpRounds);
  std::printf("  %-34s %8s %8s %8s %10s\n", "", "map", "frame", "content", "memory");
  for (size_t k = 0; k < programs.size(); ++k) {
    std::printf("  %-34s %8.1f %8.1f %8.1f %6.1f MiB\n", programs[k].label.c_str(),
                median(column(starts[k], &Start::map)), median(column(starts[k], &Start::frame)),
                median(column(starts[k], &Start::content)), median(column(starts[k], &Start::memory)));
  }
  if (hung > 0) std::printf("  starts that did not finish: %d\n", hung);
  for (size_t k = 0; k < 4; ++k) {
    std::map<std::string, std::vector<double>> steps;
    for (const Start& s : starts[k]) {
      for (const auto& [name, at] : s.steps) steps[name].push_back(at);
    }
    if (steps.empty()) continue;
    std::vector<std::pair<double, std::string>> ordered;
    for (const auto& [name, values] : steps) ordered.emplace_back(median(values), name);
    std::sort(ordered.begin(), ordered.end());
    std::printf("  %s, on the way:", programs[k].label.c_str());
    for (const auto& [at, name] : ordered) std::printf(" %s %.1f", name.c_str(), at);
    std::printf("\n");
  }
  std::printf("ratios of medians, and the spread of the paired ratios (round by round)\n");
  printRatio("content, launcher / anchor", starts[0], starts[2], &Start::content, "(target <= 1.15)");
  printRatio("map, launcher / anchor", starts[0], starts[2], &Start::map, "(target <= 1.05)");
  printRatio("frame, launcher / anchor", starts[0], starts[2], &Start::frame, "");
  printRatio("memory, launcher / anchor", starts[0], starts[2], &Start::memory, "(target <= 1.15)");
  printRatio(("content, launcher " + manyText + " / 1").c_str(), starts[1], starts[0], &Start::content,
             "(target <= 1.25)");
  printRatio(("content, anchor " + manyText + " / 1").c_str(), starts[3], starts[2], &Start::content, "");
  printRatio("map, launcher / minimal", starts[0], starts[4], &Start::map, "");
  printRatio("map, anchor / minimal", starts[2], starts[4], &Start::map, "");
  printRatio("frame, launcher / minimal", starts[0], starts[4], &Start::frame, "");
  printRatio("frame, anchor / minimal", starts[2], starts[4], &Start::frame, "");
  printRatio("content, launcher / minimal frame", starts[0], starts[4], &Start::content, "");
  printRatio("content, anchor / minimal frame", starts[2], starts[4], &Start::content, "");
  printRatio("memory, anchor / minimal", starts[2], starts[4], &Start::memory, "");
  if (g_getenv("KV_STARTUP_SMAPS") != nullptr && !starts[0].empty() && !starts[2].empty()) {
    printResident(starts[0].back().resident, starts[2].back().resident);
  }

  // The installations, databases and all, go with the run.
  std::error_code ignored;
  std::filesystem::remove_all(oneHome, ignored);
  std::filesystem::remove_all(manyHome, ignored);
  XCloseDisplay(display);
  return 0;
}
