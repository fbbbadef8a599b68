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
  bool batching = false;
  bool in_dispose_pass = false;
  std::vector<std::weak_ptr<ElementBase>> dirty;
  std::vector<std::weak_ptr<ElementBase>> dispose_candidates;
  guint idle_source = 0;

  SchedulerState() = default;
  SchedulerState(const SchedulerState&) = delete;
  SchedulerState& operator=(const SchedulerState&) = delete;
  ~SchedulerState() {
    if (idle_source != 0) g_source_remove(idle_source);
  }
};

// ---------------------------------------------------------------- ElementBase

void ElementBase::remove_listener(const std::shared_ptr<ListenerRecord>& record) {
  record->active = false;
  std::erase(listeners_, record);
  if (listeners_.empty()) host_.schedule_dispose_check(*this);
}

void ElementBase::add_dependency(ElementBase& source, std::shared_ptr<ListenerRecord> record, bool counts_for_depth) {
  source.add_listener(record);
  dependencies_.push_back(Dependency{source.weak_from_this(), std::move(record)});
  if (counts_for_depth) depth_ = std::max(depth_, source.depth_ + 1);
}

void ElementBase::changed() {
  if (building_ || disposed_) return;
  host_.notify_changed(*this);
}

// ------------------------------------------------------------------------ Ref

void Ref::invalidate_self() { self_.host().mark_dirty(self_, true); }

void Ref::on_dispose(std::function<void()> callback) { self_.on_dispose_.push_back(std::move(callback)); }

AliveToken Ref::alive() const { return self_.build_token(); }

ProviderContainer& Ref::container() const { return self_.host(); }

// ---------------------------------------------------------------------- Batch

ProviderContainer::Batch::Batch(ProviderContainer& container)
    : state_(container.state_), outer_(!container.state_->batching) {
  state_->batching = true;
}

ProviderContainer::Batch::~Batch() {
  if (!outer_) return;
  flush(*state_);
  state_->batching = false;
}

// ---------------------------------------------------------- ProviderContainer

ProviderContainer::ProviderContainer(std::vector<Override> overrides) : state_(std::make_shared<SchedulerState>()) {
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

bool ProviderContainer::scoped_here(const ProviderBase& provider) const {
  if (overrides_.contains(&provider)) return true;
  return std::ranges::any_of(provider.dependencies(),
                             [this](const ProviderBase* dependency) { return scoped_here(*dependency); });
}

ProviderContainer* ProviderContainer::host_for(const ProviderBase& provider) {
  ProviderContainer* container = this;
  while (container->parent_ != nullptr && !container->scoped_here(provider)) container = container->parent_;
  return container;
}

bool ProviderContainer::contains(const ProviderBase& provider) const {
  return const_cast<ProviderContainer*>(this)->host_for(provider)->elements_.contains(&provider);
}

ElementBase& ProviderContainer::element(const ProviderBase& provider) {
  ProviderContainer* host = host_for(provider);
  if (auto found = host->elements_.find(&provider); found != host->elements_.end()) {
    ElementBase& existing = *found->second;
    if (existing.building_) throw std::logic_error(provider.name() + " depends on itself");
    if (existing.dirty_) host->rebuild(existing);
    return existing;
  }
  const auto override_entry = host->overrides_.find(&provider);
  std::shared_ptr<ElementBase> created =
      override_entry != host->overrides_.end() ? override_entry->second.create(*host) : provider.create_element(*host);
  ElementBase& element = *created;
  host->elements_.emplace(&provider, std::move(created));
  host->rebuild(element);
  // Read by nobody, it goes again on the next idle.
  host->schedule_dispose_check(element);
  return element;
}

void ProviderContainer::invalidate_base(const ProviderBase& provider) {
  Batch batch(*this);
  ProviderContainer* host = host_for(provider);
  if (auto found = host->elements_.find(&provider); found != host->elements_.end()) {
    mark_dirty(*found->second, true);
  }
}

Subscription ProviderContainer::make_subscription(ElementBase& source, const std::shared_ptr<ListenerRecord>& record) {
  return Subscription([weak_source = source.weak_from_this(), weak_record = std::weak_ptr(record)] {
    auto record = weak_record.lock();
    if (!record) return;
    record->active = false;
    if (auto source = weak_source.lock()) source->remove_listener(record);
  });
}

void ProviderContainer::mark_dirty(ElementBase& element, bool refresh) {
  if (element.disposed_) return;
  Batch batch(*this);
  element.refresh_ = element.refresh_ || refresh;
  if (!element.dirty_) {
    element.dirty_ = true;
    state_->dirty.push_back(element.weak_from_this());
  }
}

void ProviderContainer::notify_changed(ElementBase& element) {
  Batch batch(*this);
  notify_listeners(element);
}

void ProviderContainer::notify_listeners(ElementBase& element) {
  const auto listeners = element.listeners_;
  for (const auto& record : listeners) {
    // A listener that another listener ended (a widget destroyed by the
    // first callback) is not called any more.
    if (record->active && record->on_change) {
      guarded("a listener", element.provider_.name().c_str(), [&] { record->on_change(element); });
    }
  }
}

void ProviderContainer::flush(SchedulerState& state) {
  for (;;) {
    std::erase_if(state.dirty, [](const std::weak_ptr<ElementBase>& weak) {
      auto element = weak.lock();
      return !element || !element->dirty_ || element->disposed_;
    });
    if (state.dirty.empty()) return;
    // Nearest first: an element is rebuilt after everything it watches, so
    // it never sees a mix of old and new values and is built once per step.
    auto next_entry = std::min_element(state.dirty.begin(), state.dirty.end(), [](const auto& a, const auto& b) {
      return a.lock()->depth_ < b.lock()->depth_;
    });
    std::shared_ptr<ElementBase> next = next_entry->lock();
    state.dirty.erase(next_entry);
    if (next->building_) continue;
    if (next->has_listeners()) {
      next->host_.rebuild(*next);
    } else {
      // Nobody shows it: end the old build now and build again only when
      // it is read (or dispose it on the next idle).
      next->host_.tear_down_build(*next);
      next->host_.schedule_dispose_check(*next);
    }
  }
}

void ProviderContainer::tear_down_build(ElementBase& element) {
  element.build_life_.reset();
  auto dependencies = std::move(element.dependencies_);
  element.dependencies_.clear();
  for (auto& dependency : dependencies) {
    dependency.record->active = false;
    if (auto source = dependency.source.lock()) source->remove_listener(dependency.record);
  }
  guarded("ending a build", element.provider_.name().c_str(), [&] { element.end_build(); });
  auto callbacks = std::move(element.on_dispose_);
  element.on_dispose_.clear();
  for (auto& callback : callbacks) guarded("onDispose", element.provider_.name().c_str(), callback);
}

void ProviderContainer::rebuild(ElementBase& element) {
  Batch batch(*this);
  const auto keep = element.shared_from_this();
  if (element.built_) tear_down_build(element);
  element.dirty_ = false;
  const bool refresh = std::exchange(element.refresh_, false);
  element.building_ = true;
  element.depth_ = 0;
  const bool notify = element.perform_build(refresh);
  element.building_ = false;
  const bool first = !std::exchange(element.built_, true);
  if (notify && !first) notify_listeners(element);
}

void ProviderContainer::dispose(ElementBase& element) {
  const auto keep = element.shared_from_this();
  element.disposed_ = true;
  element.dirty_ = false;
  tear_down_build(element);
  auto listeners = std::move(element.listeners_);
  element.listeners_.clear();
  for (auto& record : listeners) record->active = false;
  element.release();
  elements_.erase(&element.provider_);
}

void ProviderContainer::schedule_dispose_check(ElementBase& element) {
  if (element.keep_alive_ || element.disposed_) return;
  state_->dispose_candidates.push_back(element.weak_from_this());
  if (state_->idle_source != 0 || state_->in_dispose_pass) return;
  state_->idle_source = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* state = static_cast<SchedulerState*>(data);
        state->idle_source = 0;
        dispose_pass(*state);
        return G_SOURCE_REMOVE;
      },
      state_.get(), nullptr);
}

void ProviderContainer::dispose_unused_now() {
  if (state_->idle_source != 0) {
    g_source_remove(state_->idle_source);
    state_->idle_source = 0;
  }
  dispose_pass(*state_);
}

void ProviderContainer::dispose_pass(SchedulerState& state) {
  const bool outer = !state.batching;
  state.batching = true;
  state.in_dispose_pass = true;
  // A disposal frees what the disposed element watched; those go in the same
  // pass, so a whole chain of providers leaves together.
  while (!state.dispose_candidates.empty()) {
    auto candidates = std::move(state.dispose_candidates);
    state.dispose_candidates.clear();
    for (auto& weak : candidates) {
      auto element = weak.lock();
      if (!element || element->disposed_ || element->keep_alive_ || element->building_ || element->has_listeners()) {
        continue;
      }
      element->host_.dispose(*element);
    }
  }
  state.in_dispose_pass = false;
  if (outer) {
    flush(state);
    state.batching = false;
  }
}

}  // namespace klemvora
