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
  run_after_next_frame(owner.token(), [&] { order.push_back("after frame"); });
  g_idle_add_full(
      kRedrawPriority,
      [](gpointer data) {
        static_cast<std::vector<std::string>*>(data)->push_back("frame");
        return G_SOURCE_REMOVE;
      },
      &order, nullptr);
  run_soon([&] { order.push_back("soon"); });
  drainMainLoop();
  EXPECT_EQ(order, (std::vector<std::string>{"soon", "frame", "after frame"}));
}

TEST(SchedulingTest, ACallbackOfAGoneOwnerIsSkipped) {
  int calls = 0;
  std::optional<Lifeline> owner(std::in_place);
  run_after_next_frame(owner->token(), [&] { ++calls; });
  run_soon(owner->token(), [&] { ++calls; });
  owner.reset();
  Lifeline rebuilt;
  const AliveToken old_build = rebuilt.token();
  rebuilt.reset();
  run_soon(old_build, [&] { ++calls; });
  run_soon(AliveToken(), [&] { ++calls; });
  drainMainLoop();
  EXPECT_EQ(calls, 0);
}

TEST(SchedulingTest, AThrowingCallbackDoesNotStopTheLoop) {
  int calls = 0;
  run_soon([] { throw std::runtime_error("boom"); });
  run_soon([&] { ++calls; });
  drainMainLoop();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace klemvora
