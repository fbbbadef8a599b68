/*
 * Holds callbacks back until the first page is shown, then passes them to runSoon() in the order
 * they came.
 */
#include "core/di/first_page_shown_provider.h"

namespace klemvora {

void FirstPageShown::markShown() {
  if (shown_) return;
  // Set before the queue is emptied, so later callbacks go straight to runSoon().
  shown_ = true;
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& [owner, callback] : waiting) runSoon(std::move(owner), std::move(callback));
}

void FirstPageShown::whenShown(AliveToken owner, std::function<void()> callback) {
  if (shown_) {
    runSoon(std::move(owner), std::move(callback));
  } else {
    waiting_.emplace_back(std::move(owner), std::move(callback));
  }
}

const Provider<std::shared_ptr<FirstPageShown>> firstPageShownProvider{
    "firstPageShownProvider", [](Ref&) { return std::make_shared<FirstPageShown>(); }, {.keepAlive = true}};

}  // namespace klemvora
