#pragma once

#include <functional>

#include "platform/lifeline.h"

namespace klemvora {

// Runs `callback` once on the default main context before the next frame is
// drawn (a high-priority idle: ahead of redraws, after pending input events).
// May be called from any thread.
void runSoon(std::function<void()> callback);
// The same, skipped when the owner of `owner` is gone by then.
void runSoon(AliveToken owner, std::function<void()> callback);

// Runs `callback` once after the frame that is pending now has been drawn
// (an ordinary idle, which the main loop reaches only after its redraws), and
// only if the owner is still alive then. Without a display there is no frame
// and the callback simply runs on the next idle.
void runAfterNextFrame(AliveToken owner, std::function<void()> callback);

}  // namespace klemvora
