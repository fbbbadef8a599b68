#pragma once

// Work that would freeze the window (key derivation, compression, copying a
// large database) runs on a worker thread of its own; its result comes back
// on the main loop.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "platform/scheduling.h"

namespace klemvora {

// What a background job ended with: its value, or the exception it threw.
template <class T>
struct BackgroundResult {
  std::optional<T> value;
  std::exception_ptr error;

  [[nodiscard]] bool ok() const { return error == nullptr; }
  // The value, or the job's exception thrown again.
  T& get() {
    if (error) std::rethrow_exception(error);
    return *value;
  }
};

// Runs `work` on a new worker thread, then `done` on the main loop with its
// result. `done` always runs: a caller whose owner may be gone by then checks
// its own AliveToken. `work` must not touch widgets or objects of the main
// thread; whatever it needs is moved into it.
template <class T>
void runInBackground(std::function<T()> work, std::function<void(BackgroundResult<T>)> done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<BackgroundResult<T>>();
    try {
      result->value.emplace(work());
    } catch (...) {
      result->error = std::current_exception();
    }
    // The work's own captures go here, on the worker, before the main loop
    // hears of the result.
    work = nullptr;
    runSoon([done = std::move(done), result]() mutable { done(std::move(*result)); });
  }).detach();
}

}  // namespace klemvora
