#pragma once

#include <glib.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "platform/describe_error.h"
#include "platform/guarded.h"

namespace klemvora {

// The outcome of an asynchronous step: a value or the exception it failed with.
template <class T>
class Result {
 public:
  static Result success(T value) { return Result(std::move(value)); }
  static Result failure(std::exception_ptr error) { return Result(std::move(error)); }

  [[nodiscard]] bool ok() const { return outcome_.index() == 0; }
  // Rethrows the failure.
  [[nodiscard]] const T& value() const {
    if (!ok()) std::rethrow_exception(std::get<1>(outcome_));
    return std::get<0>(outcome_);
  }
  [[nodiscard]] std::exception_ptr error() const { return ok() ? nullptr : std::get<1>(outcome_); }

 private:
  explicit Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  explicit Result(std::exception_ptr error) : outcome_(std::in_place_index<1>, std::move(error)) {}
  std::variant<T, std::exception_ptr> outcome_;
};

template <class T>
class Promise;

// A value that arrives later, through a callback on the main loop.
//
// Whoever starts the work keeps a Promise and settles it once, from the main
// loop (a channel reply, an HTTP answer, an idle). Callbacks given to `then`
// run when it is settled, in the order they were added; a callback added to
// an already settled future runs at once. Work that finishes synchronously
// (every database call) hands back `Future::ready`, so its callers see the
// value without a detour through the main loop. A future whose promise is
// dropped unsettled never completes; the provider container drops its
// interest in such futures when their provider is disposed.
template <class T>
class Future {
 public:
  using Callback = std::function<void(const Result<T>&)>;

  // A future that never completes.
  Future() : state_(std::make_shared<State>()) {}
  static Future ready(T value) {
    Future future;
    future.state_->result.emplace(Result<T>::success(std::move(value)));
    return future;
  }
  static Future failed(std::exception_ptr error) {
    Future future;
    future.state_->result.emplace(Result<T>::failure(std::move(error)));
    return future;
  }
  template <class E>
  static Future failed(E error) {
    return failed(std::make_exception_ptr(std::move(error)));
  }

  [[nodiscard]] bool isReady() const { return state_->result.has_value(); }
  // The outcome, or null while pending.
  [[nodiscard]] const Result<T>* result() const { return state_->result ? &*state_->result : nullptr; }

  void then(Callback callback) const {
    if (state_->result) {
      callback(*state_->result);
    } else {
      state_->callbacks.push_back(std::move(callback));
    }
  }

  // A future of `transform(value)`; a failure, or an exception thrown by
  // `transform`, fails it.
  template <class F>
  auto map(F transform) const -> Future<std::invoke_result_t<F, const T&>> {
    using U = std::invoke_result_t<F, const T&>;
    Promise<U> promise;
    then([promise, transform = std::move(transform)](const Result<T>& result) {
      if (!result.ok()) return promise.reject(result.error());
      try {
        promise.resolve(transform(result.value()));
      } catch (...) {
        promise.reject(std::current_exception());
      }
    });
    return promise.future();
  }

 private:
  friend class Promise<T>;
  struct State {
    std::optional<Result<T>> result;
    std::vector<Callback> callbacks;
  };
  std::shared_ptr<State> state_;
};

// The settling side of a Future. Copies share one state; the first settlement
// wins and later ones are ignored.
template <class T>
class Promise {
 public:
  [[nodiscard]] Future<T> future() const { return future_; }
  [[nodiscard]] bool settled() const { return future_.isReady(); }

  void resolve(T value) const { settle(Result<T>::success(std::move(value))); }
  void reject(std::exception_ptr error) const { settle(Result<T>::failure(std::move(error))); }

 private:
  void settle(Result<T> result) const {
    auto& state = *future_.state_;
    if (state.result) return;
    state.result.emplace(std::move(result));
    auto callbacks = std::move(state.callbacks);
    state.callbacks.clear();
    const auto keep = future_.state_;
    for (auto& callback : callbacks) {
      // Settling happens inside main-loop callbacks; one faulty waiter must
      // not keep the others from hearing of the result.
      guarded("future callback", [&] { callback(*keep->result); });
    }
  }

  Future<T> future_;
};

}  // namespace klemvora
