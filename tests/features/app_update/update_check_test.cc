// The update check end to end, against a real HTTP server on 127.0.0.1 that
// the test runs on its own main loop: what the automatic and the manual check
// find, how skip, remind and the switch hold automatic checks back, that every
// failure stays silent automatically and shows as an error by hand, and that
// only web links are handed to the desktop.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/di/first_page_shown_provider.h"
#include "core/di/method_channels_provider.h"
#include "core/di/shared_preferences_provider.h"
#include "features/app_update/data/datasources/update_local_ds.h"
#include "features/app_update/data/datasources/update_remote_ds.h"
#include "features/app_update/presentation/providers/app_update_provider.h"
#include "platform/preferences.h"
#include "support/main_loop.h"
#include "support/param_names.h"
#include "support/temp_dir.h"

namespace klemvora {
namespace {

using namespace std::chrono_literals;
using Offer = std::optional<UpdateInfo>;

// How the test's server answers the manifest request.
enum class Answer {
  body,           // the status and body as set
  stall,          // never answers
  trickle,        // headers and a first piece of a chunked body, then nothing
  chunkedBody,    // the body as set, chunked, so no length is declared
  down,           // nothing listens on the port any more
};

class ManifestServer {
 public:
  ManifestServer() : server_(soup_server_new("server-header", "kv-test", nullptr)) {
    soup_server_add_handler(server_, "/updates/version.json", &ManifestServer::handle, this, nullptr);
    GError* error = nullptr;
    if (!soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
    }
    GSList* uris = soup_server_get_uris(server_);
    port_ = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~ManifestServer() {
    // Also ends the requests left waiting.
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  [[nodiscard]] std::string manifestUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/updates/version.json";
  }

  void offer(const std::string& version, int build, const std::string& url = "https://klemvora.ru/get",
             bool mandatory = false) {
    answer = Answer::body;
    status = 200;
    body = R"({"linux-x64": {"version": ")" + version + R"(", "buildNumber": )" + std::to_string(build) +
           R"(, "url": ")" + url + R"(", "changelog": "Исправления", "mandatory": )" +
           (mandatory ? "true" : "false") + "}}";
  }
  void goDown() {
    answer = Answer::down;
    soup_server_disconnect(server_);
  }

  Answer answer = Answer::body;
  unsigned status = 200;
  std::string body;
  int requests = 0;

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
    auto* self = static_cast<ManifestServer*>(data);
    ++self->requests;
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    switch (self->answer) {
      case Answer::stall:
        soup_server_message_pause(message);
        return;
      case Answer::trickle:
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_body_append(body, SOUP_MEMORY_COPY, "{\"linux-x64\": ", 14);
        return;
      case Answer::chunkedBody:
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        soup_message_body_append(body, SOUP_MEMORY_COPY, self->body.data(), self->body.size());
        soup_message_body_complete(body);
        return;
      case Answer::body:
      case Answer::down:
        soup_server_message_set_status(message, self->status, nullptr);
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, self->body.data(),
                                         self->body.size());
        return;
    }
  }

  SoupServer* server_;
  unsigned port_ = 0;
};

// The desktop's side of the URL opener: records each call, says yes.
class RecordingChannels final : public MethodChannels {
 public:
  void invoke(const std::string& channel, const std::string& method, GVariant* args, Reply reply) override {
    const VariantRef held = VariantRef::take(args);
    gchar* uri = nullptr;
    if (held.isOfType("(s)")) g_variant_get(held.get(), "(s)", &uri);
    calls.push_back(channel + "." + method + " " + (uri != nullptr ? uri : ""));
    g_free(uri);
    runSoon([reply = std::move(reply)] { reply(VariantRef::take(g_variant_new("(b)", TRUE)), std::nullopt); });
  }
  std::vector<std::string> calls;
};

class UpdateCheck : public ::testing::Test {
 protected:
  UpdateCheck() { start(); }

  // A start of the application: a fresh container over the same stored
  // preferences. `timeout` replaces the 4 seconds where the wait is not what
  // the test is about.
  void start(std::chrono::milliseconds timeout = 2s) {
    subscription_.cancel();
    container_.reset();
    preferences_ = Preferences::load(folder_.file("preferences.ini"));
    container_.emplace(std::vector<Override>{
        overrideValue(sharedPreferencesProvider, preferences_.get()),
        overrideValue(methodChannelsProvider, static_cast<MethodChannels*>(&channels_)),
        overrideValue(updateRemoteDataSourceProvider,
                      std::shared_ptr<UpdateRemoteDataSource>(std::make_shared<HttpUpdateRemoteDataSource>(
                          server_.manifestUrl(), UpdateFetchLimits{timeout, 1024 * 1024})))});
  }

  // What a notice sees once the automatic check of this start has settled.
  AsyncValue<Offer> automaticCheck() {
    subscription_ = container_->listen(appUpdateProvider, [](const AsyncValue<Offer>&) {});
    container_->read(firstPageShownProvider)->markShown();
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return !state().isLoading(); }));
    return state();
  }

  // The state after a check by hand (an automatic one runs first, as the
  // settings screen starts one by being shown).
  AsyncValue<Offer> manualCheck() {
    if (!subscription_.active()) (void)automaticCheck();
    Future<Offer> answer = container_->notifier(appUpdateProvider).checkManually();
    EXPECT_TRUE(state().isLoading()) << "the check shows progress";
    EXPECT_TRUE(testing::runMainLoopUntil([&] { return answer.isReady(); }, 10s));
    return state();
  }

  AsyncValue<Offer> state() { return container_->read(appUpdateProvider); }
  AppUpdate& appUpdate() { return container_->notifier(appUpdateProvider); }
  ~UpdateCheck() override {
    subscription_.cancel();
    container_.reset();
    testing::drainMainLoop();
  }

  static Offer offered(const AsyncValue<Offer>& value) { return value.hasValue() ? value.value() : std::nullopt; }

  testing::TempDir folder_;
  ManifestServer server_;
  RecordingChannels channels_;
  std::unique_ptr<Preferences> preferences_;
  std::optional<ProviderContainer> container_;
  Subscription subscription_;
};

// Nothing goes to the network until the first page is on show; then a newer
// version is offered, and the same version is not.
TEST_F(UpdateCheck, AutomaticCheckWaitsForTheFirstPageAndOffersOnlyANewerVersion) {
  server_.offer("1.4.2", 17);
  subscription_ = container_->listen(appUpdateProvider, [](const AsyncValue<Offer>&) {});
  testing::runMainLoopUntil([] { return false; }, 100ms);
  EXPECT_EQ(server_.requests, 0);
  EXPECT_TRUE(state().isLoading());

  const AsyncValue<Offer> found = automaticCheck();
  EXPECT_EQ(server_.requests, 1);
  ASSERT_TRUE(offered(found).has_value());
  EXPECT_EQ(offered(found)->versionTag(), "1.4.2+17");
  EXPECT_EQ(offered(found)->changelog, "Исправления");

  const InstalledVersion installed = compiledInVersion();
  server_.offer(installed.version, static_cast<int>(installed.buildNumber()));
  start();
  EXPECT_FALSE(offered(automaticCheck()).has_value());
  const AsyncValue<Offer> manual = manualCheck();
  EXPECT_FALSE(manual.hasError());
  EXPECT_FALSE(offered(manual).has_value()) << "a manual check finds nothing newer either";
}

// "Пропустить" silences automatic checks for that one tag: the next build of
// the same version, a manual check and a mandatory update get through.
TEST_F(UpdateCheck, SkippedVersionStaysSilentOnlyForItsTagAndOnlyAutomatically) {
  server_.offer("1.4.2", 17);
  const Offer found = offered(automaticCheck());
  ASSERT_TRUE(found.has_value());
  appUpdate().skipVersion(*found);
  EXPECT_FALSE(offered(state()).has_value()) << "every notice goes at once";
  EXPECT_EQ(preferences_->getString(UpdateLocalDataSource::kSkippedVersionTagKey), "1.4.2+17");

  start();
  EXPECT_FALSE(offered(automaticCheck()).has_value());
  EXPECT_EQ(server_.requests, 2) << "the server is still asked";
  EXPECT_EQ(offered(manualCheck()), found);

  server_.offer("1.4.2", 18);
  start();
  EXPECT_EQ(offered(automaticCheck())->versionTag(), "1.4.2+18");

  server_.offer("1.4.2", 17, "https://klemvora.ru/get", true);
  start();
  ASSERT_TRUE(offered(automaticCheck()).has_value()) << "a mandatory update ignores the skip";
  EXPECT_TRUE(offered(state())->mandatory);
}

// "Напомнить через 3 дня" pauses automatic checks (the server is not even
// asked) until the stored instant; a manual check still finds the update.
TEST_F(UpdateCheck, ReminderPausesAutomaticChecksForThreeDays) {
  server_.offer("1.4.2", 17);
  ASSERT_TRUE(offered(automaticCheck()).has_value());
  const auto before = std::chrono::system_clock::now();
  appUpdate().remindLater();
  EXPECT_FALSE(offered(state()).has_value());
  const auto until = preferences_->getInt(UpdateLocalDataSource::kRemindUntilKey);
  ASSERT_TRUE(until.has_value());
  const auto expected = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch() + 259200s);
  EXPECT_NEAR(static_cast<double>(*until), static_cast<double>(expected.count()), 5000.0);

  start();
  EXPECT_FALSE(offered(automaticCheck()).has_value());
  EXPECT_EQ(server_.requests, 1) << "a paused check does not ask the server";
  server_.offer("1.4.2", 17, "https://klemvora.ru/get", true);
  start();
  EXPECT_FALSE(offered(automaticCheck()).has_value()) << "the pause holds back a mandatory update too";
  EXPECT_TRUE(offered(manualCheck()).has_value());

  // A pause that has run out is no pause.
  const auto past = std::chrono::duration_cast<std::chrono::milliseconds>(
      (std::chrono::system_clock::now() - 1s).time_since_epoch());
  preferences_->setInt(UpdateLocalDataSource::kRemindUntilKey, past.count());
  start();
  EXPECT_TRUE(offered(automaticCheck()).has_value());
}

// The switch: on when never set; off stops automatic checks without
// clearing an update already found, and a manual check still works.
TEST_F(UpdateCheck, SwitchTurnsOffOnlyAutomaticChecks) {
  server_.offer("1.4.2", 17);
  EXPECT_TRUE(container_->read(autoCheckUpdatesProvider).value());
  ASSERT_TRUE(offered(automaticCheck()).has_value());
  container_->notifier(autoCheckUpdatesProvider).toggle(false);
  EXPECT_FALSE(container_->read(autoCheckUpdatesProvider).value());
  EXPECT_EQ(preferences_->getBool(UpdateLocalDataSource::kAutoCheckKey), false);
  EXPECT_TRUE(offered(state()).has_value()) << "the update found stays";

  start();
  EXPECT_FALSE(container_->read(autoCheckUpdatesProvider).value());
  EXPECT_FALSE(offered(automaticCheck()).has_value());
  EXPECT_EQ(server_.requests, 1);
  EXPECT_TRUE(offered(manualCheck()).has_value());
}

struct FailureCase {
  const char* name;
  Answer answer;
  unsigned status;
  std::string body;
  // A manual check fails (rather than finding nothing).
  bool manualError;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UpdateCheckFailure : public UpdateCheck, public ::testing::WithParamInterface<FailureCase> {};

// No failure ever reaches the user from an automatic check; by hand each
// one but a plain "not found" is an error that keeps the update known before.
// A server that is slow to answer or to finish its body is given up on at the
// time-out (300 ms here), and a body over the cap is refused.
TEST_P(UpdateCheckFailure, SilentAutomaticallyAndAnErrorByHand) {
  const FailureCase& c = GetParam();
  server_.answer = c.answer;
  server_.status = c.status;
  server_.body = c.body;
  start(300ms);
  const auto began = std::chrono::steady_clock::now();
  const AsyncValue<Offer> automatic = automaticCheck();
  EXPECT_FALSE(automatic.hasError());
  EXPECT_FALSE(offered(automatic).has_value());

  server_.offer("1.4.2", 17);
  server_.answer = Answer::body;
  ASSERT_TRUE(offered(manualCheck()).has_value());
  server_.answer = c.answer;
  server_.status = c.status;
  server_.body = c.body;
  const AsyncValue<Offer> manual = manualCheck();
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s) << "each check ends at its time-out";
  EXPECT_EQ(manual.hasError(), c.manualError);
  if (c.manualError) {
    ASSERT_TRUE(offered(manual).has_value()) << "the update found before stays on show";
    EXPECT_EQ(offered(manual)->versionTag(), "1.4.2+17");
  } else {
    EXPECT_FALSE(offered(manual).has_value());
  }
}

const std::string kTooLarge = R"({"linux-x64": {"version": "1.4.2", "buildNumber": 17, "url": "u", "changelog": ")" +
                              std::string(1024 * 1024, 'x') + "\"}}";

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckFailure,
    ::testing::Values(FailureCase{"SlowPastTheTimeout", Answer::stall, 200, "", true},
                      FailureCase{"BodyTricklesPastTheTimeout", Answer::trickle, 200, "", true},
                      FailureCase{"TooLarge", Answer::body, 200, kTooLarge, true},
                      FailureCase{"TooLargeWithoutLength", Answer::chunkedBody, 200, kTooLarge, true},
                      FailureCase{"BuildNumberAsString", Answer::body, 200,
                                  R"({"linux-x64": {"version": "9.0", "buildNumber": "90", "url": "u"}})", true},
                      FailureCase{"NotJson", Answer::body, 200, "<html></html>", true},
                      FailureCase{"ServerError", Answer::body, 500, "", false},
                      FailureCase{"NotFound", Answer::body, 404, "", false}),
    testing::CaseName());

// The server that is not there at all: refused at once, no waiting.
TEST_F(UpdateCheck, ServerDownIsAnErrorOnlyByHand) {
  server_.offer("1.4.2", 17);
  server_.goDown();
  start(300ms);
  const AsyncValue<Offer> automatic = automaticCheck();
  EXPECT_FALSE(automatic.hasError());
  EXPECT_FALSE(offered(automatic).has_value());
  EXPECT_TRUE(manualCheck().hasError());
}

// A manifest's link reaches the desktop only when it is a web address.
TEST_F(UpdateCheck, OnlyWebDownloadLinksAreOpened) {
  server_.offer("1.4.2", 17, "file:///usr/bin/xterm");
  const Offer local = offered(automaticCheck());
  ASSERT_TRUE(local.has_value());
  appUpdate().downloadUpdate(local->url);
  testing::runMainLoopUntil([] { return false; }, 50ms);
  EXPECT_TRUE(channels_.calls.empty());
  EXPECT_TRUE(offered(state()).has_value()) << "downloading changes no state";

  appUpdate().downloadUpdate("https://klemvora.ru/get");
  EXPECT_TRUE(testing::runMainLoopUntil([&] { return channels_.calls.size() == 2; }));
  EXPECT_EQ(channels_.calls, (std::vector<std::string>{"UrlOpener.canLaunch https://klemvora.ru/get",
                                                       "UrlOpener.launch https://klemvora.ru/get"}));
}

}  // namespace
}  // namespace klemvora
