// Start-up of the real program: the system key from the desktop's secret
// store (the test command runs a private keyring), the same key on the next
// start, and a clear error page, never a missing window, when the store
// cannot be reached.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would break its templates.
#include <X11/Xlib.h>

#include <glib.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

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
  // With the session bus at `busAddress`.
  Start(const testing::TempDir& home, const std::string& busAddress)
      : LauncherProcess({}, withBus(settings(home, true), busAddress)), stateFile_(home.file("state")) {}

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
  static Settings withBus(Settings settings, const std::string& busAddress) {
    settings.emplace_back("DBUS_SESSION_BUS_ADDRESS", busAddress);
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
  const std::string folder = home.file("data") + "/" KV_APP_ID;
  const std::string systemDb = folder + "/system_db.sqlite";
  ASSERT_TRUE(g_file_test(systemDb.c_str(), G_FILE_TEST_EXISTS)) << systemDb;
  // The user's alone, whatever the umask the program was started with.
  const auto modeOf = [](const std::string& path) {
    GStatBuf info{};
    EXPECT_EQ(g_stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(systemDb), 0600u);
  // A folder left open by an older build is closed at the next start.
  g_chmod(folder.c_str(), 0755);
  {
    Start second(home, true);
    EXPECT_EQ(second.state(), "started /") << "the second start must read the same key";
  }
  EXPECT_EQ(modeOf(folder), 0700u);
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
  EXPECT_TRUE(g_str_has_prefix(state.c_str(), "error Хранилище ключей недоступно")) << state;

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

namespace klemvora {
namespace {

using namespace std::chrono_literals;

// Whether the program `pid` shows a window on the test's X server.
bool hasViewableWindow(unsigned long pid) {
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  bool viewable = false;
  XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count);
  for (unsigned int i = 0; i < count && !viewable; ++i) {
    XWindowAttributes attributes;
    viewable = testing::windowPid(display, children[i]) == pid &&
               XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable;
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(display);
  return viewable;
}

// A Secret Service of the test's own on a private bus, served from a thread
// of its own: kEmpty holds no entry; kLocked finds the entry locked and
// prompts for the password with a prompt that never answers, as a locked
// keyring with nobody to type the password does.
class FakeSecretService {
 public:
  enum class Mode { kEmpty, kLocked };

  explicit FakeSecretService(Mode mode) : mode_(mode) {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    // The private bus takes DISPLAY away from this process; the program needs it.
    const std::string display = g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "";
    g_test_dbus_up(bus_);
    if (!display.empty()) g_setenv("DISPLAY", display.c_str(), TRUE);
    address_ = g_test_dbus_get_bus_address(bus_);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    readyChanged_.wait(lock, [this] { return ready_; });
  }
  ~FakeSecretService() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  [[nodiscard]] const std::string& address() const { return address_; }

 private:
  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GDBusConnection* service = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.Secret.Service'>"
        "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
        "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
        "<method name='SearchItems'><arg type='a{ss}' direction='in'/>"
        "<arg type='ao' direction='out'/><arg type='ao' direction='out'/></method>"
        "<method name='Unlock'><arg type='ao' direction='in'/>"
        "<arg type='ao' direction='out'/><arg type='o' direction='out'/></method>"
        "</interface>"
        "<interface name='org.freedesktop.Secret.Prompt'>"
        "<method name='Prompt'><arg type='s' direction='in'/></method><method name='Dismiss'/>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable serviceCalls = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
           GDBusMethodInvocation* invocation, gpointer self) {
          static const gchar* const none[] = {nullptr};
          static const gchar* const locked[] = {"/org/freedesktop/secrets/collection/login/1", nullptr};
          const bool isLocked = static_cast<FakeSecretService*>(self)->mode_ == Mode::kLocked;
          if (g_str_equal(method, "OpenSession")) {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
          } else if (g_str_equal(method, "SearchItems")) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(^ao^ao)", none, isLocked ? locked : none));
          } else {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(^aoo)", none, "/org/freedesktop/secrets/prompt/p1"));
          }
        },
        nullptr, nullptr, {}};
    static const GDBusInterfaceVTable silentPrompt = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) { g_object_ref(invocation); },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(service, "/org/freedesktop/secrets", node->interfaces[0], &serviceCalls, this,
                                      nullptr, nullptr);
    g_dbus_connection_register_object(service, "/org/freedesktop/secrets/prompt/p1", node->interfaces[1],
                                      &silentPrompt, nullptr, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    readyChanged_.notify_all();
    g_main_loop_run(loop_);
    g_dbus_connection_close_sync(service, nullptr, nullptr);
    g_object_unref(service);
    g_dbus_node_info_unref(node);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  Mode mode_;
  GTestDBus* bus_ = nullptr;
  std::string address_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable readyChanged_;
  bool ready_ = false;
};

std::string bytesOf(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return "(missing)";
  std::string bytes(contents, length);
  g_free(contents);
  return bytes;
}

// Which secret store the program meets.
enum class Store { kSession, kUnreachable, kEmpty, kLocked };

struct LauncherFault {
  const char* name;
  // Prepares the data folder; answers the files whose bytes must not change.
  std::vector<std::string> (*prepare)(const std::string& folder);
  Store store;
  const char* expectedTitle;
  // From the window's first page, which shows as the key is asked for.
  std::chrono::seconds within;
};

void PrintTo(const LauncherFault& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> nothing(const std::string&) { return {}; }

std::vector<std::string> emptySystemDatabaseBesideAnOrganization(const std::string& folder) {
  g_mkdir_with_parents(folder.c_str(), 0700);
  g_file_set_contents((folder + "/system_db.sqlite").c_str(), "", 0, nullptr);
  g_file_set_contents((folder + "/org_0190a0b0-0000-7000-8000-000000000001.sqlite").c_str(), "ciphertext", -1,
                      nullptr);
  return {folder + "/system_db.sqlite", folder + "/org_0190a0b0-0000-7000-8000-000000000001.sqlite"};
}

std::vector<std::string> foreignSystemDatabase(const std::string& folder) {
  g_mkdir_with_parents(folder.c_str(), 0700);
  std::string bytes = "SQLite format 3";
  bytes.push_back('\0');
  bytes.append(8192, 'x');
  g_file_set_contents((folder + "/system_db.sqlite").c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                      nullptr);
  return {folder + "/system_db.sqlite"};
}

std::vector<std::string> existingSystemDatabase(const std::string& folder) {
  g_mkdir_with_parents(folder.c_str(), 0700);
  g_file_set_contents((folder + "/system_db.sqlite").c_str(), "encrypted bytes", -1, nullptr);
  return {folder + "/system_db.sqlite"};
}

class LauncherStartFault : public ::testing::TestWithParam<LauncherFault> {};

// The real program: the window shows at once, then the error page with the
// case's Russian title within the stated time; the files keep their bytes.
TEST_P(LauncherStartFault, ShowsTheWindowThenItsRussianErrorAndKeepsTheFiles) {
  const LauncherFault& c = GetParam();
  if (c.store == Store::kSession) {
    // The session keyring must hold the system key, or the case would meet
    // the missing key first: a start of its own makes it when it is not there.
    testing::TempDir scratch;
    Start first(scratch, true);
    ASSERT_EQ(first.state(), "started /");
  }
  testing::TempDir home;
  const std::string folder = home.file("data") + "/" KV_APP_ID;
  const std::vector<std::string> kept = c.prepare(folder);
  std::vector<std::string> before;
  for (const std::string& file : kept) before.push_back(bytesOf(file));

  std::optional<FakeSecretService> store;
  if (c.store == Store::kEmpty) store.emplace(FakeSecretService::Mode::kEmpty);
  if (c.store == Store::kLocked) store.emplace(FakeSecretService::Mode::kLocked);
  std::optional<Start> start;
  if (store) {
    start.emplace(home, store->address());
  } else {
    start.emplace(home, c.store == Store::kSession);
  }
  // The window comes with the first page, before any answer of the store.
  bool shown = false;
  for (int i = 0; i < 300 && !shown; ++i) {
    shown = hasViewableWindow(start->pid());
    if (!shown) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(shown) << "no window within 15 s";
  const auto started = std::chrono::steady_clock::now();

  const std::string state = start->state(c.within + 10s);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(g_str_has_prefix(state.c_str(), (std::string("error ") + c.expectedTitle).c_str())) << state;
  EXPECT_LE(elapsed, c.within) << "the error came after "
                               << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms";
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(bytesOf(kept[i]), before[i]) << kept[i];
}

// The store's stated time is 8 s; the rest is for a loaded test machine.
const LauncherFault kLauncherFaults[] = {
    {"UnreachableKeyStore", &nothing, Store::kUnreachable, "Хранилище ключей недоступно", 4s},
    {"LockedKeyStore", &nothing, Store::kLocked, "Хранилище ключей не отвечает", 8s + 4s},
    {"KeyEntryMissing", &existingSystemDatabase, Store::kEmpty, "Ключ системной базы данных не найден", 4s},
    {"EmptySystemDatabaseBesideAnOrganization", &emptySystemDatabaseBesideAnOrganization, Store::kSession,
     "Системная база данных повреждена", 4s},
    {"ForeignSystemDatabase", &foreignSystemDatabase, Store::kSession, "Системная база данных повреждена", 4s},
};

INSTANTIATE_TEST_SUITE_P(Faults, LauncherStartFault, ::testing::ValuesIn(kLauncherFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Without any display the launcher says, in Russian, that it needs one.
TEST(StartUp, WithoutADisplayTheLauncherSaysItNeedsAGraphicalSession) {
  gchar** env = g_get_environ();
  env = g_environ_unsetenv(env, "DISPLAY");
  env = g_environ_unsetenv(env, "WAYLAND_DISPLAY");
  env = g_environ_setenv(env, "ASAN_OPTIONS", "detect_leaks=0", TRUE);
  const gchar* argv[] = {KV_LAUNCHER_PATH, nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                           &status, nullptr));
  g_strfreev(env);
  const std::string errors = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  EXPECT_FALSE(g_spawn_check_wait_status(status, nullptr));
  EXPECT_NE(errors.find("Клемвора: нужен графический сеанс"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("cannot open display"), std::string::npos) << errors;
}

}  // namespace
}  // namespace klemvora
