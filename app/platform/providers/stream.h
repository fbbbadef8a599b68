#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/providers/signal.h"

namespace klemvora {

// A source of values over time, such as a watched query. Listening starts it;
// the returned Subscription stops it. A stream may deliver its first value
// synchronously from inside `listen`, later ones arrive from the main loop.
template <class T>
class Stream {
 public:
  struct Sink {
    // By value: a stream hands each value over, so the listener that keeps
    // it (a provider's state) takes it without a copy. A list of thousands of
    // rows would otherwise be copied once more for every value.
    std::function<void(T)> onData;
    std::function<void(std::exception_ptr)> onError;
  };
  using Start = std::function<Subscription(Sink)>;

  explicit Stream(Start start) : start_(std::move(start)) {}

  // A stream with one value and nothing after it.
  static Stream single(T value) {
    return Stream([value = std::move(value)](Sink sink) {
      sink.onData(value);
      return Subscription();
    });
  }

  [[nodiscard]] Subscription listen(Sink sink) const { return start_(std::move(sink)); }

  // A stream of f(value) for every value of this one; errors pass through,
  // and so does an error thrown by f.
  template <class F, class U = std::invoke_result_t<F, const T&>>
  [[nodiscard]] Stream<U> map(F f) const {
    return Stream<U>([start = start_, f = std::move(f)](typename Stream<U>::Sink sink) {
      auto onError = sink.onError;
      return start(Sink{[f, onData = std::move(sink.onData), onError](const T& value) {
                          std::optional<U> mapped;
                          try {
                            mapped.emplace(f(value));
                          } catch (...) {
                            if (!onError) throw;
                            onError(std::current_exception());
                            return;
                          }
                          onData(std::move(*mapped));
                        },
                        std::move(sink.onError)});
    });
  }

 private:
  Start start_;
};

}  // namespace klemvora
