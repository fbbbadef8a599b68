/*
 * Checks the order in which callbacks queued on the GLib main loop run, and when they are skipped.
 * Each test queues its callbacks first and then lets drainMainLoop run them on the same thread, so
 * the locals they capture by reference are still alive. A callback can be tied to an owner through
 * a token taken from its Lifeline.
 */
#include "platform/scheduling.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/main_loop.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;

// GDK draws frames at this priority.
constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;

TEST(SchedulingTest, SoonRunsBeforeTheFrameAndAfterFrameRunsAfterIt) {
  std::vector<std::string> order;
  Lifeline owner;
  runAfterNextFrame(owner.token(), [&] { order.push_back("after frame"); });
  g_idle_add_full(
      kRedrawPriority,
      [](gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back("frame");
        // Drops the source after one run; if kept, it would push "frame" again on later
        // iterations.
        return G_SOURCE_REMOVE;
      },
      &order, nullptr);
  runSoon([&] { order.push_back("soon"); });
  drainMainLoop();
  EXPECT_EQ(order, (std::vector<std::string>{"soon", "frame", "after frame"}));
}

TEST(SchedulingTest, ACallbackOfAGoneOwnerIsSkipped) {
  int calls = 0;
  std::optional<Lifeline> owner(std::in_place);
  runAfterNextFrame(owner->token(), [&] { ++calls; });
  runSoon(owner->token(), [&] { ++calls; });
  owner.reset();
  Lifeline rebuilt;
  const AliveToken oldBuild = rebuilt.token();
  rebuilt.reset();
  runSoon(oldBuild, [&] { ++calls; });
  runSoon(AliveToken(), [&] { ++calls; });
  drainMainLoop();
  EXPECT_EQ(calls, 0);
}

TEST(SchedulingTest, AThrowingCallbackDoesNotStopTheLoop) {
  int calls = 0;
  runSoon([] { throw std::runtime_error("boom"); });
  runSoon([&] { ++calls; });
  drainMainLoop();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace klemvora
