#pragma once

// Letting the default main context run, for tests of code that answers later
// on the main loop.

#include <glib.h>

#include <chrono>
#include <functional>

namespace klemvora::testing {

// Dispatches everything that is ready on the default main context. The cap
// keeps a source that is always ready from hanging the test.
inline void drainMainLoop() {
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// Runs the main loop until `done` holds or `timeout` passes; returns whether
// `done` held. It never blocks in the loop, so the time limit holds even when
// nothing arrives; when nothing is ready it naps a millisecond rather than spin.
inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

}  // namespace klemvora::testing
