#pragma once

#include <functional>
#include <memory>

namespace klemvora {

class AliveToken;

// Marks the life of an owner (a widget, a notifier, one build of a provider).
// Tokens taken from it report "gone" once the lifeline is destroyed or reset,
// so a callback that arrives late can tell that its owner no longer exists.
class Lifeline {
 public:
  Lifeline() : life_(std::make_shared<char>()) {}
  Lifeline(const Lifeline&) = delete;
  Lifeline& operator=(const Lifeline&) = delete;

  [[nodiscard]] AliveToken token() const;
  // Ends every token taken so far; later tokens belong to the new life.
  void reset() { life_ = std::make_shared<char>(); }

 private:
  std::shared_ptr<char> life_;
};

// A weak view of a Lifeline. An empty token is never alive.
class AliveToken {
 public:
  AliveToken() = default;
  [[nodiscard]] bool alive() const { return !life_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  friend class Lifeline;
  explicit AliveToken(std::weak_ptr<char> life) : life_(std::move(life)) {}
  std::weak_ptr<char> life_;
};

inline AliveToken Lifeline::token() const { return AliveToken(life_); }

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
