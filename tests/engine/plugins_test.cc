// The two native plugins through the same channels and client classes the
// application uses. The key store talks to a real Secret Service: the test
// command runs the tests on a private session bus with gnome-keyring unlocked.

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <optional>
#include <string>

#include "engine_messenger.h"
#include "platform/engine_channels.h"
#include "platform/secure_key_store.h"
#include "platform/url_opener.h"
#include "secure_key_store_plugin.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "url_opener_plugin.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using testing::runMainLoopUntil;

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messenger_ = engine_messenger_new();
    g_autoptr(EnginePluginRegistrar) keys = engine_plugin_registrar_new("SecureKeyStorePlugin", messenger_, nullptr);
    secure_key_store_plugin_register_with_registrar(keys);
    g_autoptr(EnginePluginRegistrar) urls = engine_plugin_registrar_new("UrlOpenerPlugin", messenger_, nullptr);
    url_opener_plugin_register_with_registrar(urls);
    channels_.emplace(messenger_);
  }
  void TearDown() override {
    channels_.reset();
    g_object_unref(messenger_);
  }

  EngineMessenger* messenger_ = nullptr;
  std::optional<EngineChannels> channels_;
};

bool sessionBusAvailable() {
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  return bus != nullptr;
}

TEST_F(PluginTest, SecureKeyStoreRoundTrip) {
  if (!sessionBusAvailable()) GTEST_SKIP() << "needs the session bus that the test command starts";
  SecureKeyStore store(*channels_);
  const std::string key = "kv_test_entry_" + std::to_string(g_get_real_time());

  // Missing entry: no value, no error.
  bool done = false;
  std::optional<std::string> value = "unset";
  std::optional<ChannelError> error;
  store.read(key, [&](std::optional<std::string> v, std::optional<ChannelError> e) {
    value = std::move(v), error = std::move(e), done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  ASSERT_FALSE(error) << error->code << ": " << error->message;
  EXPECT_FALSE(value);

  done = false;
  store.write(key, "секрет-'\"-1", [&](std::optional<ChannelError> e) { error = std::move(e), done = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  ASSERT_FALSE(error) << error->code << ": " << error->message;

  done = false;
  store.read(key, [&](std::optional<std::string> v, std::optional<ChannelError> e) {
    value = std::move(v), error = std::move(e), done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  ASSERT_FALSE(error);
  EXPECT_EQ(value, "секрет-'\"-1");

  done = false;
  store.remove(key, [&](std::optional<ChannelError> e) { error = std::move(e), done = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  ASSERT_FALSE(error);

  done = false;
  store.read(key, [&](std::optional<std::string> v, std::optional<ChannelError> e) {
    value = std::move(v), error = std::move(e), done = true;
  });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  ASSERT_FALSE(error);
  EXPECT_FALSE(value) << "the entry was deleted";

  // Deleting what is not there is not an error.
  done = false;
  store.remove(key, [&](std::optional<ChannelError> e) { error = std::move(e), done = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  EXPECT_FALSE(error);
}

// Registers the key store in this fresh process and sends it a read and then
// a write; exits 0 when each was answered in time with the error `code`.
[[noreturn]] void expectReadAndWriteToFailWith(const std::string& code) {
  EngineMessenger* messenger = engine_messenger_new();
  g_autoptr(EnginePluginRegistrar) registrar = engine_plugin_registrar_new("SecureKeyStorePlugin", messenger, nullptr);
  secure_key_store_plugin_register_with_registrar(registrar);
  EngineChannels channels(messenger);
  SecureKeyStore store(channels);

  bool done = false;
  std::optional<ChannelError> error;
  store.read("anything", [&](std::optional<std::string>, std::optional<ChannelError> e) {
    error = std::move(e), done = true;
  });
  if (!runMainLoopUntil([&] { return done; }, 5s)) std::_Exit(1);
  if (!error || error->code != code) std::_Exit(2);

  done = false;
  error.reset();
  store.write("anything", "v", [&](std::optional<ChannelError> e) { error = std::move(e), done = true; });
  if (!runMainLoopUntil([&] { return done; }, 5s)) std::_Exit(3);
  if (!error || error->code != code) std::_Exit(4);
  std::_Exit(0);
}

// A store whose bus address leads nowhere.
[[noreturn]] void exerciseUnreachableStore() {
  testing::TempDir dir;
  g_setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir.file("no-bus")).c_str(), TRUE);
  expectReadAndWriteToFailWith("unavailable");
}

TEST(SecureKeyStorePlugin, UnreachableSecretServiceIsAChannelErrorNotAHang) {
  // In a fresh process: GLib keeps the first session bus it connected to.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseUnreachableStore(), ::testing::ExitedWithCode(0), "");
}

// A Secret Service on a bus of its own that takes every call and never
// answers. The plugin opens its connection as soon as it is registered, so the
// first call waits for an opening that hangs.
[[noreturn]] void exerciseSilentStore() {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);  // the session bus of this process from now on
  g_autoptr(GDBusConnection) service = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (service == nullptr) std::_Exit(10);
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.Secret.Service'>"
      "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
      "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
      "<method name='SearchItems'><arg type='a{ss}' direction='in'/>"
      "<arg type='ao' direction='out'/><arg type='ao' direction='out'/></method>"
      "</interface></node>",
      nullptr);
  static const GDBusInterfaceVTable neverAnswer = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* invocation, gpointer) { g_object_ref(invocation); },
      nullptr, nullptr, {}};
  g_dbus_connection_register_object(service, "/org/freedesktop/secrets", node->interfaces[0], &neverAnswer,
                                    nullptr, nullptr, nullptr);
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owned == nullptr) std::_Exit(11);

  // Both the call that waits for the opening and the one after it fail in
  // time, each with the timeout.
  secure_key_store_plugin_set_timeout_ms(300);
  expectReadAndWriteToFailWith("timeout");
}

TEST(SecureKeyStorePlugin, SilentSecretServiceTimesOutEvenWhileTheConnectionOpens) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseSilentStore(), ::testing::ExitedWithCode(0), "");
}

// A Secret Service whose collection is locked: the item is found, unlocking
// it needs a prompt, and the prompt neither completes nor answers its
// dismissal, as a locked keyring with nobody to type its password does. The
// call is cancelled by the timeout and must be answered then, not when the
// store reacts to the cancel (it never does).
[[noreturn]] void exerciseLockedStore() {
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  g_autoptr(GDBusConnection) service = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(bus),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (service == nullptr) std::_Exit(10);
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.Secret.Service'>"
      "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
      "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
      "<method name='SearchItems'><arg type='a{ss}' direction='in'/>"
      "<arg type='ao' direction='out'/><arg type='ao' direction='out'/></method>"
      "<method name='Unlock'><arg type='ao' direction='in'/>"
      "<arg type='ao' direction='out'/><arg type='o' direction='out'/></method>"
      "</interface>"
      "<interface name='org.freedesktop.Secret.Prompt'>"
      "<method name='Prompt'><arg type='s' direction='in'/></method>"
      "<method name='Dismiss'/>"
      "<signal name='Completed'><arg type='b'/><arg type='v'/></signal>"
      "</interface></node>",
      nullptr);
  static const GDBusInterfaceVTable lockedService = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
         GDBusMethodInvocation* invocation, gpointer) {
        static const gchar* const none[] = {nullptr};
        if (g_str_equal(method, "OpenSession")) {
          g_dbus_method_invocation_return_value(
              invocation, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
        } else if (g_str_equal(method, "SearchItems")) {
          const gchar* locked[] = {"/org/freedesktop/secrets/collection/login/1", nullptr};
          g_dbus_method_invocation_return_value(
              invocation, g_variant_new("(^ao^ao)", none, locked));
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
  g_dbus_connection_register_object(service, "/org/freedesktop/secrets", node->interfaces[0], &lockedService,
                                    nullptr, nullptr, nullptr);
  g_dbus_connection_register_object(service, "/org/freedesktop/secrets/prompt/p1", node->interfaces[1],
                                    &silentPrompt, nullptr, nullptr, nullptr);
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      service, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owned == nullptr) std::_Exit(11);

  secure_key_store_plugin_set_timeout_ms(300);
  EngineMessenger* messenger = engine_messenger_new();
  g_autoptr(EnginePluginRegistrar) registrar = engine_plugin_registrar_new("SecureKeyStorePlugin", messenger, nullptr);
  secure_key_store_plugin_register_with_registrar(registrar);
  EngineChannels channels(messenger);
  SecureKeyStore store(channels);
  bool done = false;
  std::optional<ChannelError> error;
  store.read("anything", [&](std::optional<std::string>, std::optional<ChannelError> e) {
    error = std::move(e), done = true;
  });
  if (!runMainLoopUntil([&] { return done; }, 3s)) std::_Exit(1);
  if (!error || error->code != "timeout") std::_Exit(2);
  // Russian, with the time it waited.
  if (error->message != "Хранилище ключей не ответило за 1 с") std::_Exit(3);
  // The store's late reaction, if any, answers nothing twice.
  runMainLoopUntil([] { return false; }, 500ms);
  std::_Exit(0);
}

TEST(SecureKeyStorePlugin, LockedStoreWhosePromptNeverAnswersTimesOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseLockedStore(), ::testing::ExitedWithCode(0), "");
}

TEST_F(PluginTest, SecureKeyStoreRejectsMalformedArguments) {
  std::string code;
  engine_messenger_invoke(
      messenger_, SECURE_KEY_STORE_CHANNEL, "read", g_variant_new("(i)", 3),
      [](GVariant*, const gchar* c, const gchar*, gpointer data) { *static_cast<std::string*>(data) = c ? c : ""; },
      &code, nullptr);
  runMainLoopUntil([&] { return !code.empty(); }, 20s);
  EXPECT_EQ(code, "bad_arguments");
}

// A desktop with one handler registered for https links, in a private data folder.
void installHttpsHandler(const testing::TempDir& root) {
  testing::isolateUserFolders(root);
  std::string apps = root.file("data/applications");
  g_mkdir_with_parents(apps.c_str(), 0700);
  g_file_set_contents((apps + "/kv-test-browser.desktop").c_str(),
                      "[Desktop Entry]\nType=Application\nName=Test Browser\nExec=true %u\n"
                      "MimeType=x-scheme-handler/https;\n",
                      -1, nullptr);
  g_file_set_contents(root.file("config/mimeapps.list").c_str(),
                      "[Default Applications]\nx-scheme-handler/https=kv-test-browser.desktop\n", -1, nullptr);
  // Only our folders: the machine's own handlers must not decide the result.
  g_setenv("XDG_DATA_DIRS", root.file("data").c_str(), TRUE);
  g_setenv("XDG_CONFIG_DIRS", root.file("config").c_str(), TRUE);
}

TEST_F(PluginTest, UrlOpenerKnowsWhichSchemesHaveAHandler) {
  testing::TempDir root;
  installHttpsHandler(root);
  UrlOpener opener(*channels_);

  struct Case {
    const char* uri;
    bool expected;
  } cases[] = {
      {"https://example.org/docs/", true},
      {"kv-no-such-scheme://x", false},
      {"not a uri", false},
  };
  for (const auto& c : cases) {
    bool done = false;
    bool ok = !c.expected;
    std::optional<ChannelError> error;
    opener.canLaunch(c.uri, [&](bool r, std::optional<ChannelError> e) { ok = r, error = std::move(e), done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
    EXPECT_FALSE(error) << c.uri;
    EXPECT_EQ(ok, c.expected) << c.uri;
  }
}

TEST_F(PluginTest, UrlOpenerLaunchWithoutHandlerAnswersFalse) {
  testing::TempDir root;
  installHttpsHandler(root);
  UrlOpener opener(*channels_);
  bool done = false;
  bool ok = true;
  opener.launch("kv-no-such-scheme://x", [&](bool r, std::optional<ChannelError>) { ok = r, done = true; });
  ASSERT_TRUE(runMainLoopUntil([&] { return done; }, 20s));
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace klemvora
