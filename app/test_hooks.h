#pragma once

// Hooks compiled only into the test build, so tests of the real launcher can
// see what reached the entry point and when the first page came. They read the
// test's environment; the application proper has no such knobs.

#include <functional>
#include <string>
#include <vector>

namespace klemvora::test_hooks {

// Writes the arguments, NUL-terminated each, to the file KV_TEST_ARGUMENTS_FILE names.
void onEntry(const std::vector<std::string>& arguments);

// With KV_TEST_START_DELAY_MS set, runs `start` after that delay and answers true.
bool delayStart(std::function<void()> start);

// Writes "started <location>" or "error <reason>" to the file KV_TEST_STATE_FILE names.
void onState(const std::string& state);

// The location KV_TEST_START_LOCATION names (one no control leads to, such
// as a page that does not exist), or empty.
std::string startLocation();

}  // namespace klemvora::test_hooks
