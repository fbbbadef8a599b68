#pragma once

namespace klemvora {

// Loads (once) the style rules of the three update notices, which follow
// every change between light and dark.
void installUpdateNoticeStyles();

}  // namespace klemvora
