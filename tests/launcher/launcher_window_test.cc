// Starts the real launcher on the test's X server and looks at its window from
// outside, as the desktop would: title, size, and that it stays unmapped until
// the application has put its first page into the view.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/launcher_process.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

constexpr const char* kTitle = "Клемвора";

struct WindowInfo {
  Window id;
  unsigned long pid;
  int width;
  int height;
  bool viewable;
};

std::string windowTitle(Display* display, Window window) {
  Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return title;
}

// Top-level windows (children of the root: there is no window manager) titled
// like ours and belonging to one of `pids`: other tests share the X server.
std::vector<WindowInfo> findWindows(Display* display, const std::vector<unsigned long>& pids) {
  std::vector<WindowInfo> found;
  Window rootReturn = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  XSync(display, False);
  if (!XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    if (windowTitle(display, children[i]) != kTitle) continue;
    unsigned long pid = testing::windowPid(display, children[i]);
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) continue;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    found.push_back({children[i], pid, attributes.width, attributes.height, attributes.map_state == IsViewable});
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The launcher with its data, and the arguments its entry point got, in
// `dir`; the application's start held back by `startDelayMs`.
class Launcher : public testing::LauncherProcess {
 public:
  Launcher(const testing::TempDir& dir, std::vector<std::string> arguments, int startDelayMs)
      : LauncherProcess(std::move(arguments), {{"KV_TEST_ARGUMENTS_FILE", dir.file("arguments")},
                                               {"KV_TEST_START_DELAY_MS", std::to_string(startDelayMs)},
                                               {"XDG_DATA_HOME", dir.path()},
                                               {"XDG_CONFIG_HOME", dir.path()}}) {}
};

// Polls `probe` every 50 ms until it answers true or `timeout` passes.
template <typename Probe>
bool waitFor(Probe probe, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return probe();
}

class LauncherWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other tests' windows come and go between our queries: a vanished window
    // is not an error here, and Xlib's default handler would end the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) FAIL() << "no X server: run the tests under xvfb-run, as the test command does";
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display_ = nullptr;
};

TEST_F(LauncherWindowTest, WindowShowsOnlyAfterFirstFrameWithTitleAndSize) {
  testing::TempDir dir;
  Launcher launcher(dir, {"--alpha", "два слова", "", "-x=1"}, 2500);
  const std::vector<unsigned long> ours{launcher.pid()};

  // The window exists (realized, titled) but stays unmapped while the
  // application has not yet put its first page in.
  ASSERT_TRUE(waitFor([&] { return !findWindows(display_, ours).empty(); }, std::chrono::seconds(20)));
  auto windows = findWindows(display_, ours);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_FALSE(windows[0].viewable) << "shown before the first frame";

  ASSERT_TRUE(waitFor(
      [&] {
        auto w = findWindows(display_, ours);
        return w.size() == 1 && w[0].viewable;
      },
      std::chrono::seconds(20)))
      << "the window never appeared";
  windows = findWindows(display_, ours);
  EXPECT_EQ(windows[0].width, 1280);
  EXPECT_EQ(windows[0].height, 720);

  // Without a window manager the rule picks a plain title: no client-side
  // header bar, so GTK sets no _GTK_FRAME_EXTENTS on the window.
  Atom extents = XInternAtom(display_, "_GTK_FRAME_EXTENTS", True);
  if (extents != None) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, windows[0].id, extents, 0, 4, False, AnyPropertyType, &type, &format, &count,
                       &remaining, &data);
    EXPECT_EQ(count, 0u) << "a header bar (client-side decorations) was used";
    if (data != nullptr) XFree(data);
  }

  // The arguments reached the entry point unchanged, in order, without the program name.
  gchar* contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(dir.file("arguments").c_str(), &contents, &length, nullptr));
  std::string written(contents, length);
  g_free(contents);
  static constexpr char kExpected[] = "--alpha\0два слова\0\0-x=1\0";
  EXPECT_EQ(written, std::string(kExpected, sizeof kExpected - 1));
}

TEST_F(LauncherWindowTest, StartWithoutArgumentsPassesAnEmptyVector) {
  testing::TempDir dir;
  Launcher launcher(dir, {}, 0);
  ASSERT_TRUE(waitFor([&] { return g_file_test(dir.file("arguments").c_str(), G_FILE_TEST_EXISTS); },
                       std::chrono::seconds(20)));
  gchar* contents = nullptr;
  gsize length = 0;
  ASSERT_TRUE(g_file_get_contents(dir.file("arguments").c_str(), &contents, &length, nullptr));
  g_free(contents);
  EXPECT_EQ(length, 0u);
}

TEST_F(LauncherWindowTest, SecondStartOpensASecondIndependentWindow) {
  testing::TempDir firstDir;
  testing::TempDir secondDir;
  Launcher first(firstDir, {}, 0);
  std::vector<unsigned long> ours{first.pid()};
  ASSERT_TRUE(waitFor([&] { return findWindows(display_, ours).size() == 1; }, std::chrono::seconds(20)));
  Launcher second(secondDir, {}, 0);
  ours.push_back(second.pid());
  EXPECT_TRUE(waitFor(
      [&] {
        auto w = findWindows(display_, ours);
        return w.size() == 2 && w[0].viewable && w[1].viewable;
      },
      std::chrono::seconds(20)));
}

}  // namespace
}  // namespace klemvora
