#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/providers/providers.h"
#include "platform/scheduling.h"

namespace klemvora {

// Marks the moment the window's first page has been drawn. Work that the
// first page does not need (the automatic update check) waits for it, so it
// never competes with start-up for the main loop.
class FirstPageShown {
 public:
  [[nodiscard]] bool shown() const { return shown_; }

  // Runs what waits, each on the main loop, unless its owner is gone. Later
  // calls do nothing.
  void markShown();

  // Runs `callback` on the main loop once the first page has been shown (soon,
  // when it has been already), unless the owner is gone by then.
  void whenShown(AliveToken owner, std::function<void()> callback);

 private:
  bool shown_ = false;
  std::vector<std::pair<AliveToken, std::function<void()>>> waiting_;
};

// One for the run. The root view marks it after its first frame.
extern const Provider<std::shared_ptr<FirstPageShown>> firstPageShownProvider;

}  // namespace klemvora
