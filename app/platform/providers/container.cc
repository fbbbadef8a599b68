/*
 * Creates, rebuilds and disposes provider elements for a tree of containers. A change marks
 * elements dirty in a SchedulerState that the whole tree shares, and the outermost Batch flushes
 * that queue when it ends, rebuilding in order of depth. An element that loses its last listener
 * becomes a dispose candidate, checked again on the next idle before it goes. Both queues hold
 * weak pointers; the owning ones sit in the host container's element map, so code that may drop an
 * element takes its own reference first.
 */
#include "platform/providers/container.h"

#include <glib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/guarded.h"

namespace klemvora {

// Shared by a root container and all its child scopes: one queue of dirty
// elements and one idle for disposals, so that changes cross scopes in order.
struct SchedulerState {
  // True while some outer scope owns the flush; nested scopes see it and leave the queue to that
  // owner.
  bool batching = false;
  bool inDisposePass = false;
  std::vector<std::weak_ptr<ElementBase>> dirty;
  std::vector<std::weak_ptr<ElementBase>> disposeCandidates;
  guint idleSource = 0;

  SchedulerState() = default;
  SchedulerState(const SchedulerState&) = delete;
  SchedulerState& operator=(const SchedulerState&) = delete;
  // The idle callback holds a raw pointer to this state, so it must not outlive it.
  ~SchedulerState() {
    if (idleSource != 0) g_source_remove(idleSource);
  }
};

// ---------------------------------------------------------------- ElementBase

void ElementBase::removeListener(const std::shared_ptr<ListenerRecord>& record) {
  // Cleared first, because a notification under way walks a copy of the list and tells ended
  // listeners by this flag.
  record->active = false;
  std::erase(listeners_, record);
  if (listeners_.empty()) host_.scheduleDisposeCheck(*this);
}

void ElementBase::addDependency(ElementBase& source, std::shared_ptr<ListenerRecord> record, bool countsForDepth) {
  source.addListener(record);
  dependencies_.push_back(Dependency{source.weak_from_this(), std::move(record)});
  // Depth stays above that of each counted source: watching sources of depth 0 and 2 gives 3.
  // Rebuild resets it to 0 before the build adds its dependencies anew.
  if (countsForDepth) depth_ = std::max(depth_, source.depth_ + 1);
}

void ElementBase::changed() {
  // During a build, rebuild notifies by itself, from the result of performBuild.
  if (building_ || disposed_) return;
  host_.notifyChanged(*this);
}

// ------------------------------------------------------------------------ Ref

void Ref::invalidateSelf() { self_.host().markDirty(self_, true); }

void Ref::onDispose(std::function<void()> callback) { self_.onDispose_.push_back(std::move(callback)); }

AliveToken Ref::alive() const { return self_.buildToken(); }

ProviderContainer& Ref::container() const { return self_.host(); }

// ---------------------------------------------------------------------- Batch

ProviderContainer::Batch::Batch(ProviderContainer& container)
    : state_(container.state_), outer_(!container.state_->batching) {
  state_->batching = true;
}

ProviderContainer::Batch::~Batch() {
  if (!outer_) return;
  // The flag stays set during the flush, so changes made by rebuilds join the queue being drained
  // instead of starting a nested flush.
  flush(*state_);
  state_->batching = false;
}

// ---------------------------------------------------------- ProviderContainer

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : state_(std::make_shared<SchedulerState>()) {
  // When a provider is listed twice, the later override wins.
  for (auto& item : overrides) overrides_.insert_or_assign(item.provider, std::move(item));
}

ProviderContainer::ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides)
    : parent_(&parent), state_(parent.state_) {
  ++parent.children_;
  for (auto& item : overrides) overrides_.insert_or_assign(item.provider, std::move(item));
}

ProviderContainer::~ProviderContainer() {
  if (children_ > 0) g_critical("a provider container is destroyed before its child scopes");
  const bool outer = !state_->batching;
  state_->batching = true;
  // Watchers go before what they watch, as they would one by one.
  while (!elements_.empty()) {
    auto deepest = std::max_element(elements_.begin(), elements_.end(), [](const auto& a, const auto& b) {
      return a.second->depth_ < b.second->depth_;
    });
    dispose(*deepest->second);
  }
  if (outer) {
    // A child scope leaves the parent's providers behind; changes its
    // disposals made to them are carried out now.
    if (parent_ != nullptr) flush(*state_);
    state_->batching = false;
  }
  if (parent_ != nullptr) --parent_->children_;
}

bool ProviderContainer::scopedHere(const ProviderBase& provider) const {
  if (overrides_.contains(&provider)) return true;
  // Recurses through the declared dependencies, so an override several steps away counts too. The
  // declarations must not form a cycle.
  return std::ranges::any_of(provider.dependencies(),
                             [this](const ProviderBase* dependency) { return scopedHere(*dependency); });
}

ProviderContainer* ProviderContainer::hostFor(const ProviderBase& provider) {
  ProviderContainer* container = this;
  while (container->parent_ != nullptr && !container->scopedHere(provider)) container = container->parent_;
  return container;
}

bool ProviderContainer::contains(const ProviderBase& provider) const {
  return const_cast<ProviderContainer*>(this)->hostFor(provider)->elements_.contains(&provider);
}

ElementBase& ProviderContainer::element(const ProviderBase& provider) {
  ProviderContainer* host = hostFor(provider);
  if (auto found = host->elements_.find(&provider); found != host->elements_.end()) {
    ElementBase& existing = *found->second;
    // An element found in the middle of its build means the chain of reads has come back to it.
    if (existing.building_) throw std::logic_error(provider.name() + " depends on itself");
    // Covers an element that flush left dirty for want of listeners, and one read before its turn
    // in the queue. Flush later drops the entry, as it is no longer dirty.
    if (existing.dirty_) host->rebuild(existing);
    return existing;
  }
  const auto overrideEntry = host->overrides_.find(&provider);
  std::shared_ptr<ElementBase> created =
      overrideEntry != host->overrides_.end() ? overrideEntry->second.create(*host) : provider.createElement(*host);
  ElementBase& element = *created;
  // Registered before it is built, so that a build reading its own provider finds it and throws
  // instead of creating a second element.
  host->elements_.emplace(&provider, std::move(created));
  host->rebuild(element);
  // Read by nobody, it goes again on the next idle.
  host->scheduleDisposeCheck(element);
  return element;
}

void ProviderContainer::invalidateBase(const ProviderBase& provider) {
  Batch batch(*this);
  ProviderContainer* host = hostFor(provider);
  if (auto found = host->elements_.find(&provider); found != host->elements_.end()) {
    markDirty(*found->second, true);
  }
}

Subscription ProviderContainer::makeSubscription(ElementBase& source, const std::shared_ptr<ListenerRecord>& record) {
  // Both captures are weak, so the subscription may outlive the element and then does nothing.
  return Subscription([weakSource = source.weak_from_this(), weakRecord = std::weak_ptr(record)] {
    auto record = weakRecord.lock();
    if (!record) return;
    record->active = false;
    if (auto source = weakSource.lock()) source->removeListener(record);
  });
}

void ProviderContainer::markDirty(ElementBase& element, bool refresh) {
  if (element.disposed_) return;
  Batch batch(*this);
  // A refresh request sticks: an invalidation followed by a changed dependency still rebuilds as a
  // refresh.
  element.refresh_ = element.refresh_ || refresh;
  // Queued once however often it is marked. With no batch open, the Batch above flushes on return,
  // so the rebuild happens before the caller goes on.
  if (!element.dirty_) {
    element.dirty_ = true;
    state_->dirty.push_back(element.weak_from_this());
  }
}

void ProviderContainer::notifyChanged(ElementBase& element) {
  Batch batch(*this);
  notifyListeners(element);
}

void ProviderContainer::notifyListeners(ElementBase& element) {
  // A copy, since callbacks may add or remove listeners while the loop runs; those added meanwhile
  // are not called for this change.
  const auto listeners = element.listeners_;
  for (const auto& record : listeners) {
    // A listener that another listener ended (a widget destroyed by the
    // first callback) is not called any more.
    if (record->active && record->onChange) {
      guarded("a listener", element.provider_.name().c_str(), [&] { record->onChange(element); });
    }
  }
}

void ProviderContainer::flush(SchedulerState& state) {
  for (;;) {
    // Entries go stale when an element is read, disposed or freed before its turn. Pruning in each
    // round also lets the comparison below lock every entry without a null check.
    std::erase_if(state.dirty, [](const std::weak_ptr<ElementBase>& weak) {
      auto element = weak.lock();
      return !element || !element->dirty_ || element->disposed_;
    });
    if (state.dirty.empty()) return;
    // Nearest first: an element is rebuilt after everything it watches, so
    // it never sees a mix of old and new values and is built once per step.
    auto nextEntry = std::min_element(state.dirty.begin(), state.dirty.end(), [](const auto& a, const auto& b) {
      return a.lock()->depth_ < b.lock()->depth_;
    });
    // For example, B (depth 1) watches A, and C (depth 2) watches A and B. A change in A queues B
    // and C; B is rebuilt first, its change finds C already dirty, and C is built once.
    std::shared_ptr<ElementBase> next = nextEntry->lock();
    state.dirty.erase(nextEntry);
    if (next->building_) continue;
    if (next->hasListeners()) {
      next->host_.rebuild(*next);
    } else {
      // Nobody shows it: end the old build now and build again only when
      // it is read (or dispose it on the next idle).
      next->host_.tearDownBuild(*next);
      next->host_.scheduleDisposeCheck(*next);
    }
  }
}

void ProviderContainer::tearDownBuild(ElementBase& element) {
  element.buildLife_.reset();
  auto dependencies = std::move(element.dependencies_);
  element.dependencies_.clear();
  for (auto& dependency : dependencies) {
    dependency.record->active = false;
    // A source losing its last listener here becomes a dispose candidate, but survives if the next
    // build watches it again before the idle runs.
    if (auto source = dependency.source.lock()) source->removeListener(dependency.record);
  }
  guarded("ending a build", element.provider_.name().c_str(), [&] { element.endBuild(); });
  // Moved out before running, so each callback runs once and one registered meanwhile waits for
  // the next teardown.
  auto callbacks = std::move(element.onDispose_);
  element.onDispose_.clear();
  for (auto& callback : callbacks) guarded("onDispose", element.provider_.name().c_str(), callback);
}

void ProviderContainer::rebuild(ElementBase& element) {
  Batch batch(*this);
  const auto keep = element.shared_from_this();
  if (element.built_) tearDownBuild(element);
  // Cleared before the build, so a change that marks the element during its own build queues it
  // again.
  element.dirty_ = false;
  const bool refresh = std::exchange(element.refresh_, false);
  element.building_ = true;
  element.depth_ = 0;
  const bool notify = element.performBuild(refresh);
  element.building_ = false;
  const bool first = !std::exchange(element.built_, true);
  // The first build notifies nobody: whoever caused it gets the value directly.
  if (notify && !first) notifyListeners(element);
}

void ProviderContainer::dispose(ElementBase& element) {
  const auto keep = element.shared_from_this();
  // Set before any clean-up runs, so callbacks that touch this element can no longer mark it
  // dirty, notify through it or queue it again.
  element.disposed_ = true;
  element.dirty_ = false;
  tearDownBuild(element);
  auto listeners = std::move(element.listeners_);
  element.listeners_.clear();
  for (auto& record : listeners) record->active = false;
  element.release();
  // Drops the container's owning pointer; the reference held in keep lets the element live until
  // this function returns.
  elements_.erase(&element.provider_);
}

void ProviderContainer::scheduleDisposeCheck(ElementBase& element) {
  if (element.keepAlive_ || element.disposed_) return;
  state_->disposeCandidates.push_back(element.weak_from_this());
  // One idle serves all candidates, and a running pass picks up new ones in its own loop.
  if (state_->idleSource != 0 || state_->inDisposePass) return;
  state_->idleSource = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<SchedulerState*>(data);
        // Cleared before the pass, because the flush that ends it may need to schedule a new idle,
        // whose id must not be overwritten.
        state->idleSource = 0;
        disposePass(*state);
        return G_SOURCE_REMOVE;
      },
      state_.get(), nullptr);
}

void ProviderContainer::disposeUnusedNow() {
  if (state_->idleSource != 0) {
    g_source_remove(state_->idleSource);
    state_->idleSource = 0;
  }
  disposePass(*state_);
}

void ProviderContainer::disposePass(SchedulerState& state) {
  const bool outer = !state.batching;
  state.batching = true;
  state.inDisposePass = true;
  // A disposal frees what the disposed element watched; those go in the same
  // pass, so a whole chain of providers leaves together.
  while (!state.disposeCandidates.empty()) {
    // Taken out as a whole, since disposals append to the list. If C watches B and B watches A,
    // disposing C queues B for the next round, and B then queues A.
    auto candidates = std::move(state.disposeCandidates);
    state.disposeCandidates.clear();
    for (auto& weak : candidates) {
      auto element = weak.lock();
      // Things may have changed since queueing: an element that has gained a listener stays.
      if (!element || element->disposed_ || element->keepAlive_ || element->building_ || element->hasListeners()) {
        continue;
      }
      element->host_.dispose(*element);
    }
  }
  // Reset before the flush, so candidates that the flush finds get an idle of their own; this loop
  // has already ended.
  state.inDisposePass = false;
  if (outer) {
    flush(state);
    state.batching = false;
  }
}

}  // namespace klemvora
