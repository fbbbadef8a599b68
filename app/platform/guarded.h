#pragma once

// Callbacks whose exceptions are logged rather than thrown.

#include <glib.h>

#include <exception>
#include <utility>

namespace klemvora {

// Runs `call` and logs what it throws, as "<what> failed: <error>" (or
// "<what> of <of> failed: ..."), instead of letting it escape: for callbacks
// run from the C main loop, which an exception must not unwind, and from
// bookkeeping that one failed callback must not leave half done.
template <class F>
void guarded(const char* what, const char* of, F&& call) {
  const char* separator = of != nullptr ? " of " : "";
  if (of == nullptr) of = "";
  try {
    call();
  } catch (const std::exception& e) {
    g_warning("%s%s%s failed: %s", what, separator, of, e.what());
  } catch (...) {
    g_warning("%s%s%s failed", what, separator, of);
  }
}

template <class F>
void guarded(const char* what, F&& call) {
  guarded(what, nullptr, std::forward<F>(call));
}

}  // namespace klemvora
