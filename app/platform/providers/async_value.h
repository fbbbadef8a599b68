#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/providers/future.h"

namespace klemvora {

// The value of an asynchronous provider: loading, data or error.
//
// While a provider that already had a value loads again, the loading value
// still carries the old data (and an old error), so a screen can keep the old
// rows on show. Two kinds of reloading are told apart because screens treat
// them differently:
// - reloading: a provider it watches changed (a new filter), so the old data
//   no longer answers the question and screens usually show progress;
// - refreshing: someone invalidated it, the question is the same and the old
//   data stays on show until the new data replaces it.
// An error keeps the last data as well.
template <class T>
class AsyncValue {
 public:
  static AsyncValue loading() { return AsyncValue(); }
  static AsyncValue data(T value) {
    AsyncValue result;
    result.loading_ = false;
    result.value_.emplace(std::move(value));
    return result;
  }
  static AsyncValue error(std::exception_ptr error) {
    AsyncValue result;
    result.loading_ = false;
    result.error_ = std::move(error);
    return result;
  }

  // This loading or error value, carrying the data (and, when loading, the
  // error) of `previous`. A data value is returned as it is.
  [[nodiscard]] AsyncValue withPrevious(const AsyncValue& previous, bool refresh = false) const {
    if (!loading_ && !error_) return *this;
    AsyncValue result = *this;
    if (!result.value_ && previous.value_) result.value_ = previous.value_;
    if (loading_) {
      result.refresh_ = refresh;
      if (!result.error_) result.error_ = previous.error_;
    }
    return result;
  }

  [[nodiscard]] bool isLoading() const { return loading_; }
  [[nodiscard]] bool hasValue() const { return value_.has_value(); }
  [[nodiscard]] bool hasError() const { return error_ != nullptr; }
  [[nodiscard]] bool isRefreshing() const { return loading_ && refresh_ && (hasValue() || hasError()); }
  [[nodiscard]] bool isReloading() const { return loading_ && !refresh_ && (hasValue() || hasError()); }

  // The data, also while reloading or after an error. Throws std::logic_error
  // when there is none.
  [[nodiscard]] const T& value() const {
    if (!value_) throw std::logic_error("AsyncValue has no data");
    return *value_;
  }
  [[nodiscard]] const T* valueOrNull() const { return value_ ? &*value_ : nullptr; }
  [[nodiscard]] std::exception_ptr error() const { return error_; }
  [[nodiscard]] std::string errorMessage() const { return describeError(error_); }

 private:
  AsyncValue() = default;
  bool loading_ = true;
  bool refresh_ = false;
  std::optional<T> value_;
  std::exception_ptr error_;
};

}  // namespace klemvora
