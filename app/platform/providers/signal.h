#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace klemvora {

// Ends a subscription when it goes: a listener on a provider, a slot on a
// signal, a stream's listener. Widgets keep these as members, so whatever they
// listen to stops calling them when they are destroyed. Move-only.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  // Safe to call more than once, and after the source itself is gone.
  void cancel() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  [[nodiscard]] bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// A list of callbacks with RAII connections. A slot disconnected during an
// emission is not called afterwards, and the signal may be destroyed by one
// of its own slots.
template <class... Args>
class Signal {
 public:
  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription connect(std::function<void(Args...)> slot) {
    auto record = std::make_shared<Slot>(Slot{true, std::move(slot)});
    slots_->push_back(record);
    std::weak_ptr<Slots> weakSlots = slots_;
    std::weak_ptr<Slot> weakRecord = record;
    return Subscription([weakSlots, weakRecord] {
      auto record = weakRecord.lock();
      if (!record) return;
      record->connected = false;
      if (auto slots = weakSlots.lock()) std::erase(*slots, record);
    });
  }

  void emit(Args... args) const {
    const auto keep = slots_;
    const auto snapshot = *keep;
    for (const auto& record : snapshot) {
      if (record->connected) record->call(args...);
    }
  }

  [[nodiscard]] std::size_t size() const { return slots_->size(); }

 private:
  struct Slot {
    bool connected;
    std::function<void(Args...)> call;
  };
  using Slots = std::vector<std::shared_ptr<Slot>>;
  std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace klemvora
