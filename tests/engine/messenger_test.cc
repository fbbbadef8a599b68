// The channel contract the application relies on: every call is answered
// exactly once, always later on the main loop, whatever the plugin does.

#include "engine_messenger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/main_loop.h"

namespace {

using klemvora::testing::drainMainLoop;

// What one call got back. The count is what exposes a repeated answer, since a second one would
// simply overwrite the other fields.
struct Answer {
  int count = 0;
  // Stays empty on success, so an error with an empty code would still be told apart from no
  // error.
  std::optional<std::string> code;
  std::string message;
  std::string result;  // printed form of the result, or ""
};

// Reply callback behind each invoke(). It writes through data, so the Answer must outlive the
// reply; the tests drain the loop before theirs goes out of scope. Null arguments leave their
// fields untouched.
void record(GVariant* result, const gchar* code, const gchar* message, gpointer data) {
  auto* answer = static_cast<Answer*>(data);
  ++answer->count;
  if (code != nullptr) answer->code = code;
  if (message != nullptr) answer->message = message;
  if (result != nullptr) {
    // FALSE leaves out type annotations: a tuple holding the int32 1 prints as "(1,)", where the
    // comma marks a single-element tuple.
    g_autofree gchar* text = g_variant_print(result, FALSE);
    answer->result = text;
  }
}

class MessengerTest : public ::testing::Test {
 protected:
  void SetUp() override { messenger_ = engine_messenger_new(); }
  void TearDown() override { g_object_unref(messenger_); }

  void invoke(const char* channel, const char* method, GVariant* args, Answer* answer) {
    engine_messenger_invoke(messenger_, channel, method, args, record, answer, nullptr);
  }

  EngineMessenger* messenger_ = nullptr;
};

TEST_F(MessengerTest, ReplyArrivesOnTheMainLoopNotDuringInvoke) {
  engine_messenger_set_method_handler(
      messenger_, "Echo",
      [](EngineMethodCall* call, gpointer) {
        engine_method_call_respond_success(call, g_variant_ref(engine_method_call_get_args(call)));
      },
      nullptr, nullptr);

  Answer answer;
  invoke("Echo", "say", g_variant_new("(s)", "привет"), &answer);
  // Checked before the loop runs; after draining, an answer given during invoke would look the
  // same as a later one.
  EXPECT_EQ(answer.count, 0) << "a synchronous handler must still answer later";
  drainMainLoop();
  EXPECT_EQ(answer.count, 1);
  EXPECT_FALSE(answer.code.has_value());
  EXPECT_EQ(answer.result, "('привет',)");
}

TEST_F(MessengerTest, UnknownChannelIsAnErrorNotSilence) {
  Answer answer;
  invoke("Nobody", "anything", nullptr, &answer);
  drainMainLoop();
  EXPECT_EQ(answer.count, 1);
  // Compares the text, not pointers, and an empty optional is unequal, so a reply without a code
  // fails here too.
  EXPECT_EQ(answer.code, ENGINE_ERROR_NO_HANDLER);
}

TEST_F(MessengerTest, ErrorCarriesCodeAndMessage) {
  engine_messenger_set_method_handler(
      messenger_, "Failing",
      [](EngineMethodCall* call, gpointer) { engine_method_call_respond_error(call, "unavailable", "нет связи"); },
      nullptr, nullptr);
  Answer answer;
  invoke("Failing", "x", nullptr, &answer);
  drainMainLoop();
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.code, "unavailable");
  EXPECT_EQ(answer.message, "нет связи");
}

TEST_F(MessengerTest, CallDroppedWithoutAnswerStillAnswersTheCaller) {
  // Takes no reference to the call, unlike the "Slow" handler below, so nothing is left that could
  // answer it later.
  engine_messenger_set_method_handler(messenger_, "Forgetful", [](EngineMethodCall*, gpointer) {}, nullptr, nullptr);
  Answer answer;
  invoke("Forgetful", "x", nullptr, &answer);
  drainMainLoop();
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.code, ENGINE_ERROR_NO_RESPONSE);
}

TEST_F(MessengerTest, LaterAnswerAfterTheFirstIsDropped) {
  // Static because a lambda passed as a C callback can't capture locals.
  static EngineMethodCall* kept = nullptr;
  engine_messenger_set_method_handler(
      messenger_, "Slow", [](EngineMethodCall* call, gpointer) { kept = engine_method_call_ref(call); }, nullptr,
      nullptr);
  Answer answer;
  invoke("Slow", "x", nullptr, &answer);
  drainMainLoop();
  EXPECT_EQ(answer.count, 0) << "the handler still holds the call";

  engine_method_call_respond_success(kept, g_variant_new("(i)", 1));
  static int warnings = 0;
  // The null domain catches only messages logged without a domain. The handler is in place just
  // for the second answer, so the expected count is exactly one.
  guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING,
                                    [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++warnings; }, nullptr);
  engine_method_call_respond_error(kept, "late", "late");
  g_log_remove_handler(nullptr, handler);
  EXPECT_EQ(warnings, 1);
  // Gives back the reference taken in the handler, only after both answers have used the call.
  engine_method_call_unref(kept);
  drainMainLoop();
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.result, "(1,)");
}

TEST_F(MessengerTest, RemovedHandlerFreesItsDataAndStopsAnswering) {
  static int destroyed = 0;
  engine_messenger_set_method_handler(
      messenger_, "Gone", [](EngineMethodCall* call, gpointer) { engine_method_call_respond_success(call, nullptr); },
      nullptr, [](gpointer) { ++destroyed; });
  engine_messenger_set_method_handler(messenger_, "Gone", nullptr, nullptr, nullptr);
  // No drain comes first: the destroy callback must have run by the time the removing call
  // returns, even though the user data is null.
  EXPECT_EQ(destroyed, 1);
  Answer answer;
  invoke("Gone", "x", nullptr, &answer);
  drainMainLoop();
  EXPECT_EQ(answer.code, ENGINE_ERROR_NO_HANDLER);
}

}  // namespace
