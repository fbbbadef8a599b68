// The two native plugins through the same channels and client classes the
// application uses. The key store talks to a real Secret Service: the test
// command runs the tests on a private session bus with gnome-keyring unlocked.

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cstdio>
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
// a write; exits 0 when each was answered in time with the error `code`. With
// `readAhead` the read's entry is read ahead first, as the launcher does.
[[noreturn]] void expectReadAndWriteToFailWith(const std::string& code, bool readAhead = false) {
  if (readAhead) secure_key_store_plugin_prefetch("anything");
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
[[noreturn]] void exerciseSilentStore(bool readAhead) {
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
  expectReadAndWriteToFailWith("timeout", readAhead);
}

TEST(SecureKeyStorePlugin, SilentSecretServiceTimesOutEvenWhileTheConnectionOpens) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseSilentStore(false), ::testing::ExitedWithCode(0), "");
}

// The read ahead waits on the same silent store; the read that waits for it
// still ends at the time limit, and so does the call after it.
TEST(SecureKeyStorePlugin, SilentSecretServiceTimesOutAReadThatWaitsForTheReadAhead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseSilentStore(true), ::testing::ExitedWithCode(0), "");
}

// A Secret Service whose collection is locked: the item is found, unlocking
// it needs a prompt, and the prompt neither completes nor answers its
// dismissal, as a locked keyring with nobody to type its password does. The
// call is cancelled by the timeout and must be answered then, not when the
// store reacts to the cancel (it never does).
[[noreturn]] void exerciseLockedStore(bool readAhead) {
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
  if (readAhead) secure_key_store_plugin_prefetch("anything");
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
  EXPECT_EXIT(exerciseLockedStore(false), ::testing::ExitedWithCode(0), "");
}

// The same prompt reached by the read ahead, on its worker: the read that
// waits for it is answered at the time limit all the same.
TEST(SecureKeyStorePlugin, LockedStoreTimesOutAReadThatWaitsForTheReadAhead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseLockedStore(true), ::testing::ExitedWithCode(0), "");
}

// A Secret Service on a bus of its own holding entries of the key store's
// schema, answering on this process's main loop. It counts the searches for
// each entry, so a test sees whether a read was made again, and it can hold
// back or fail its answers with the secrets.
class FakeSecretService {
 public:
  FakeSecretService() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    connection_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_ == nullptr) std::_Exit(10);
    node_ = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.Secret.Service'>"
        "<method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
        "<arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
        "<method name='SearchItems'><arg type='a{ss}' direction='in'/>"
        "<arg type='ao' direction='out'/><arg type='ao' direction='out'/></method>"
        "<method name='GetSecrets'><arg type='ao' direction='in'/><arg type='o' direction='in'/>"
        "<arg type='a{o(oayays)}' direction='out'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* args,
           GDBusMethodInvocation* invocation, gpointer self) {
          static_cast<FakeSecretService*>(self)->call(method, args, invocation);
        },
        nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection_, "/org/freedesktop/secrets", node_->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.secrets", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned == nullptr) std::_Exit(11);
  }

  std::map<std::string, std::string> entries;
  std::map<std::string, int> searches;  // by entry
  bool holdSecrets = false;  // answers with secrets wait for release()
  int secretsToFail = 0;  // so many answers with secrets fail first
  std::vector<GDBusMethodInvocation*> held;

  void release() {
    holdSecrets = false;
    for (GDBusMethodInvocation* invocation : held) answerSecrets(invocation);
    held.clear();
  }

 private:
  static constexpr const char* kSession = "/org/freedesktop/secrets/session/s1";
  static constexpr const char* kItems = "/org/freedesktop/secrets/collection/login/";

  void call(const gchar* method, GVariant* args, GDBusMethodInvocation* invocation) {
    if (g_str_equal(method, "OpenSession")) {
      const gchar* algorithm = nullptr;
      g_variant_get_child(args, 0, "&s", &algorithm);
      // Plain sessions only: libsecret then falls back from its encrypted one.
      if (!g_str_equal(algorithm, "plain")) {
        return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                          "plain only");
      }
      return g_dbus_method_invocation_return_value(invocation,
                                                   g_variant_new("(vo)", g_variant_new_string(""), kSession));
    }
    if (g_str_equal(method, "SearchItems")) {
      const gchar* key = "";
      g_autoptr(GVariant) attributes = g_variant_get_child_value(args, 0);
      g_variant_lookup(attributes, "key", "&s", &key);
      ++searches[key];
      std::vector<std::string> found;
      if (entries.count(key) != 0) found.push_back(kItems + std::string(key));
      GVariantBuilder unlocked;
      GVariantBuilder locked;
      g_variant_builder_init(&unlocked, G_VARIANT_TYPE("ao"));
      g_variant_builder_init(&locked, G_VARIANT_TYPE("ao"));
      for (const auto& path : found) g_variant_builder_add(&unlocked, "o", path.c_str());
      return g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoao)", &unlocked, &locked));
    }
    if (holdSecrets) return held.push_back(invocation);
    answerSecrets(invocation);
  }

  void answerSecrets(GDBusMethodInvocation* invocation) {
    if (secretsToFail > 0) {
      --secretsToFail;
      return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                        "the store failed");
    }
    g_autoptr(GVariant) paths = g_variant_get_child_value(g_dbus_method_invocation_get_parameters(invocation), 0);
    GVariantBuilder secrets;
    g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
    for (gsize i = 0; i < g_variant_n_children(paths); ++i) {
      const gchar* path = nullptr;
      g_variant_get_child(paths, i, "&o", &path);
      const std::string& value = entries.at(std::string(path).substr(std::string(kItems).size()));
      g_variant_builder_add(
          &secrets, "{o(o@ay@ays)}", path, kSession,
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1), "text/plain");
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a{o(oayays)})", &secrets));
  }

  GTestDBus* bus_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
};

// The entry read ahead before the plugin is registered, and the reads that
// come after, against the fake store holding "system" and "other".
struct ReadAheadCase {
  const char* name;
  bool answerAfterTheRead;  // the store holds its answer until the read has come
  int failures;  // the store's first answers that fail
  const char* read;  // the entry read first
  std::optional<std::string> expected;
  int searchesOfRead;  // how often the store was searched for it
};

class SecureKeyStoreReadAhead : public ::testing::TestWithParam<ReadAheadCase> {};

[[noreturn]] void exerciseReadAhead(const ReadAheadCase& c) {
  FakeSecretService store;
  store.entries = {{"system", "ключ-системы"}, {"other", "другой"}};
  store.holdSecrets = c.answerAfterTheRead;
  store.secretsToFail = c.failures;
  secure_key_store_plugin_prefetch("system");
  EngineMessenger* messenger = engine_messenger_new();
  g_autoptr(EnginePluginRegistrar) registrar = engine_plugin_registrar_new("SecureKeyStorePlugin", messenger, nullptr);
  secure_key_store_plugin_register_with_registrar(registrar);
  EngineChannels channels(messenger);
  SecureKeyStore keys(channels);

  // The read ahead has reached the store (and, unless held, been answered).
  const std::size_t heldAnswers = c.answerAfterTheRead ? 1 : 0;
  if (!runMainLoopUntil([&] { return store.searches["system"] == 1 && store.held.size() == heldAnswers; }, 5s)) {
    std::_Exit(20);
  }
  runMainLoopUntil([] { return false; }, 100ms);

  const auto read = [&](const char* key) {
    bool done = false;
    std::optional<std::string> value;
    std::optional<ChannelError> error;
    keys.read(key, [&](std::optional<std::string> v, std::optional<ChannelError> e) {
      value = std::move(v), error = std::move(e), done = true;
    });
    if (c.answerAfterTheRead && store.holdSecrets) {
      runMainLoopUntil([] { return false; }, 100ms);
      if (done) std::_Exit(21);  // answered before the store was
      store.release();
    }
    if (!runMainLoopUntil([&] { return done; }, 5s)) std::_Exit(22);
    if (error) {
      std::fprintf(stderr, "%s: %s\n", error->code.c_str(), error->message.c_str());
      std::_Exit(23);
    }
    return value;
  };
  const std::optional<std::string> first = read(c.read);
  if (first != c.expected) std::_Exit(24);
  if (store.searches[c.read] != c.searchesOfRead) std::_Exit(25);
  // The read ahead answers one read only: the next one asks the store.
  const int searchesBefore = store.searches["system"];
  if (read("system") != "ключ-системы") std::_Exit(26);
  const bool systemReadBefore = std::string(c.read) == "system";
  if (store.searches["system"] != searchesBefore + (systemReadBefore ? 1 : 0)) std::_Exit(27);
  std::_Exit(0);
}

TEST_P(SecureKeyStoreReadAhead, AnswersTheFirstReadOfItsEntryOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseReadAhead(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureKeyStoreReadAhead,
    ::testing::Values(ReadAheadCase{"AnsweredBeforeTheRead", false, 0, "system", "ключ-системы", 1},
                      ReadAheadCase{"AnsweredAfterTheReadCame", true, 0, "system", "ключ-системы", 1},
                      // The read is made again and reports the store as it is then.
                      ReadAheadCase{"FailedReadIsMadeAgain", false, 1, "system", "ключ-системы", 2},
                      ReadAheadCase{"AnotherEntryIsReadAsUsual", false, 0, "other", "другой", 1}),
    [](const ::testing::TestParamInfo<ReadAheadCase>& info) { return std::string(info.param.name); });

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

// The entry read ahead, handed to a thread other than the main one (the
// launcher's, which starts work with the key) before the application reads
// it; the store holds "system" only.
struct SharedReadAheadCase {
  const char* name;
  int failures;  // the store's first answers that fail
  const char* asked;  // the entry the thread asks for
  std::optional<std::string> seen;  // what the thread is given
  int searchesOfSystem;  // how often the store was searched, the application's read included
};

class SecureKeyStoreSharedReadAhead : public ::testing::TestWithParam<SharedReadAheadCase> {};

[[noreturn]] void exerciseSharedReadAhead(const SharedReadAheadCase& c) {
  FakeSecretService store;
  store.entries = {{"system", "ключ-системы"}};
  store.secretsToFail = c.failures;
  secure_key_store_plugin_prefetch("system");

  const auto take = [](const char* key, std::optional<std::string>& seen) {
    return secure_key_store_plugin_use_prefetched(
        key, [](const gchar* value, gpointer data) { static_cast<std::optional<std::string>*>(data)->emplace(value); },
        &seen);
  };
  std::optional<std::string> seen;
  std::optional<std::string> seenAgain;
  gboolean given = FALSE;
  gboolean givenAgain = FALSE;
  std::atomic<bool> done = false;
  std::thread taker([&] {
    given = take(c.asked, seen);
    // Once per process, whatever the first call got.
    givenAgain = take("system", seenAgain);
    done = true;
  });
  const bool ended = runMainLoopUntil([&] { return done.load(); }, 5s);
  if (!ended) std::_Exit(30);
  taker.join();
  if (seen != c.seen || (given != FALSE) != c.seen.has_value()) std::_Exit(31);
  if (givenAgain || seenAgain) std::_Exit(32);

  // The application's own read is answered as without the thread.
  EngineMessenger* messenger = engine_messenger_new();
  g_autoptr(EnginePluginRegistrar) registrar = engine_plugin_registrar_new("SecureKeyStorePlugin", messenger, nullptr);
  secure_key_store_plugin_register_with_registrar(registrar);
  EngineChannels channels(messenger);
  SecureKeyStore keys(channels);
  bool read = false;
  std::optional<std::string> value;
  keys.read("system", [&](std::optional<std::string> v, std::optional<ChannelError>) { value = std::move(v), read = true; });
  if (!runMainLoopUntil([&] { return read; }, 5s)) std::_Exit(33);
  if (value != "ключ-системы") std::_Exit(34);
  if (store.searches["system"] != c.searchesOfSystem) std::_Exit(35);
  std::_Exit(0);
}

TEST_P(SecureKeyStoreSharedReadAhead, GivesOneOtherThreadWhatWasFoundOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exerciseSharedReadAhead(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecureKeyStoreSharedReadAhead,
    ::testing::Values(SharedReadAheadCase{"Found", 0, "system", "ключ-системы", 1},
                      // Nothing is given: the application's read asks the store again.
                      SharedReadAheadCase{"FailedReadGivesNothing", 1, "system", std::nullopt, 2},
                      SharedReadAheadCase{"EntryNotReadAheadGivesNothing", 0, "other", std::nullopt, 1}),
    [](const ::testing::TestParamInfo<SharedReadAheadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace klemvora
