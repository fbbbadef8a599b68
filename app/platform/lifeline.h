#pragma once

#include <memory>
#include <utility>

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

}  // namespace klemvora
