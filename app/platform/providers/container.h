#pragma once

// The provider container: values that are created when first read or
// watched, rebuilt when what they watch changes, and disposed when nothing
// listens to them any more.
//
// - A provider is a global, immutable description (its name, how to build its
//   value, whether it is kept alive). Its address is its identity.
// - A ProviderContainer holds the live state of providers, one element per
//   provider. A child container overrides some providers for a subtree of
//   screens; every other provider is shared with its parent.
// - A build function gets a Ref: `watch` makes the value depend on another
//   provider (it is rebuilt when that one changes), `read` takes a value once,
//   `listen` calls back on changes, `onDispose` registers clean-up that runs
//   before the next build and when the value is disposed.
// - Widgets `listen` and keep the returned Subscription as a member; the
//   subscription ends with the widget.
//
// Change propagation is synchronous and glitch-free: a change marks the
// watchers dirty and they are rebuilt, nearest first, before the call that
// caused the change returns; listeners hear of it as part of the same step.
//
// What counts as a change: a plain provider whose rebuild gives a value equal
// to the old one (when its type has ==) changes nothing downstream; a
// notifier's `setState` and every new asynchronous value always count. A
// `setState` made inside the notifier's own `build` is replaced by what the
// build returns.
//
// Scopes: a provider lives in the nearest container that overrides it or any
// provider in its `dependencies`, otherwise in the root. A provider that
// watches a scoped one without declaring it sees the root's value.
//
// Everything here belongs to the main thread.
//
// An auto-dispose provider is disposed on the next idle of the main loop after
// it has lost its last listener, so a page that is replaced by another within
// one event hands shared providers over instead of disposing and building
// them again. Its asynchronous work that completes later is dropped.

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/providers/async_value.h"
#include "platform/providers/future.h"
#include "platform/providers/signal.h"
#include "platform/scheduling.h"

namespace klemvora {

class ElementBase;
class ProviderContainer;
struct SchedulerState;
class ProviderBase;
class Ref;

struct ProviderOptions {
  // Kept for the life of its container once created.
  bool keepAlive = false;
  // Providers whose overrides in a child container must also move this one
  // into that container (for example everything that belongs to one open
  // organization). Without them a provider lives in the root container and
  // sees the root's values.
  std::vector<const ProviderBase*> dependencies = {};
};

class ProviderBase {
 public:
  ProviderBase(std::string name, ProviderOptions options)
      : name_(std::move(name)), options_(std::move(options)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] bool keepAlive() const { return options_.keepAlive; }
  [[nodiscard]] const std::vector<const ProviderBase*>& dependencies() const { return options_.dependencies; }

  [[nodiscard]] virtual std::shared_ptr<ElementBase> createElement(ProviderContainer& host) const = 0;

 private:
  std::string name_;
  ProviderOptions options_;
};

// Raised to whoever awaits an asynchronous provider that is disposed first.
class ProviderDisposedError : public std::runtime_error {
 public:
  explicit ProviderDisposedError(const std::string& name) : std::runtime_error(name + " was disposed") {}
};

// One listener on an element: a watching element, a `listen` of a build, a
// widget's subscription or a pending `future`. Each keeps the element alive.
struct ListenerRecord {
  bool active = true;
  std::function<void(ElementBase& source)> onChange;
};

template <class P>
concept ProviderKind = std::derived_from<P, ProviderBase>;
// A part of a provider's value, made by `select`.
template <class S>
concept SelectionKind = requires {
  typename S::Source;
  typename S::Result;
};

// Build-time access to the container for one element.
class Ref {
 public:
  explicit Ref(ElementBase& self) : self_(self) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  // Only inside a build: the value, and a rebuild whenever it changes. A
  // plain provider whose build failed rethrows its error, which fails this
  // build too.
  template <ProviderKind P>
  typename P::Value watch(const P& provider);
  // Only inside a build: rebuilt only when the selected part changes.
  template <SelectionKind S>
  typename S::Result watch(const S& selection);

  // The value once, without a dependency. Allowed at any time, also from a
  // notifier's methods.
  template <ProviderKind P>
  typename P::Value read(const P& provider);

  // Calls back on each change until the next build or disposal.
  template <ProviderKind P>
  void listen(const P& provider, std::function<void(const typename P::Value&)> onChange,
              bool fireImmediately = false);

  template <ProviderKind P>
  void invalidate(const P& provider);
  void invalidateSelf();

  // The notifier object of a notifier provider.
  template <ProviderKind P>
  auto& notifier(const P& provider);
  template <ProviderKind P>
  auto future(const P& provider);

  // Runs before the next build and when the value is disposed.
  void onDispose(std::function<void()> callback);
  // Alive until the current build is torn down (rebuilt or disposed); for
  // asynchronous work started by a build.
  [[nodiscard]] AliveToken alive() const;
  [[nodiscard]] ProviderContainer& container() const;

 private:
  ElementBase& self_;
};

// The live state of one provider in one container.
class ElementBase : public std::enable_shared_from_this<ElementBase> {
 public:
  ElementBase(ProviderContainer& host, const ProviderBase& provider, bool keepAlive)
      : host_(host), provider_(provider), keepAlive_(keepAlive), ref_(*this) {}
  virtual ~ElementBase() = default;
  ElementBase(const ElementBase&) = delete;
  ElementBase& operator=(const ElementBase&) = delete;

  [[nodiscard]] const ProviderBase& provider() const { return provider_; }
  [[nodiscard]] ProviderContainer& host() const { return host_; }
  [[nodiscard]] bool hasListeners() const { return !listeners_.empty(); }
  [[nodiscard]] bool disposed() const { return disposed_; }

  void addListener(const std::shared_ptr<ListenerRecord>& record) { listeners_.push_back(record); }
  // Ends one listener; the element may be disposed on the next idle.
  void removeListener(const std::shared_ptr<ListenerRecord>& record);

 protected:
  // Builds the value; true when listeners must hear of it. Never throws.
  virtual bool performBuild(bool refresh) = 0;
  // Ends work of the current build that is not a user's onDispose (a
  // stream's subscription).
  virtual void endBuild() {}
  // Drops the value for good.
  virtual void release() {}

  // For values set outside a build (a notifier, a completed future, a
  // stream): tells the listeners, unless the element is building or gone.
  void changed();
  [[nodiscard]] bool building() const { return building_; }
  [[nodiscard]] Ref& ref() { return ref_; }
  [[nodiscard]] AliveToken buildToken() const { return buildLife_.token(); }

 private:
  friend class ProviderContainer;
  friend class Ref;

  struct Dependency {
    std::weak_ptr<ElementBase> source;
    std::shared_ptr<ListenerRecord> record;
  };

  void addDependency(ElementBase& source, std::shared_ptr<ListenerRecord> record, bool countsForDepth);

  ProviderContainer& host_;
  const ProviderBase& provider_;
  bool keepAlive_;
  Ref ref_;
  Lifeline buildLife_;
  std::vector<std::shared_ptr<ListenerRecord>> listeners_;
  std::vector<Dependency> dependencies_;
  std::vector<std::function<void()>> onDispose_;
  int depth_ = 0;
  bool built_ = false;
  bool building_ = false;
  bool dirty_ = false;
  bool refresh_ = false;
  bool disposed_ = false;
};

// A replacement of a provider's build inside one container.
struct Override {
  const ProviderBase* provider;
  std::function<std::shared_ptr<ElementBase>(ProviderContainer& host)> create;
};

struct ListenOptions {
  // Call back at once with the current value.
  bool fireImmediately = false;
  // For plain providers whose build failed; the asynchronous kinds carry
  // their errors in the AsyncValue instead.
  std::function<void(std::exception_ptr)> onError = {};
};

class ProviderContainer {
 public:
  explicit ProviderContainer(std::vector<Override> overrides = {});
  // A child scope: `overrides` (and the providers that depend on them) get
  // their own elements here, everything else is the parent's. The parent must
  // outlive the child.
  ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides);
  ~ProviderContainer();
  ProviderContainer(const ProviderContainer&) = delete;
  ProviderContainer& operator=(const ProviderContainer&) = delete;

  // The current value, building it first if needed; a plain provider whose
  // build failed rethrows its error. A provider read by nobody else is
  // disposed on the next idle.
  template <ProviderKind P>
  typename P::Value read(const P& provider);

  // Calls back on every change of the value (for a plain provider whose
  // build failed: `options.onError`).
  template <ProviderKind P>
  [[nodiscard]] Subscription listen(const P& provider, std::function<void(const typename P::Value&)> onChange,
                                    ListenOptions options = {});
  // Calls back when the selected part changes.
  template <SelectionKind S>
  [[nodiscard]] Subscription listen(const S& selection, std::function<void(const typename S::Result&)> onChange,
                                    ListenOptions options = {});

  // Rebuilds the provider if it exists (at once when it has listeners,
  // otherwise on its next read); its onDispose callbacks run now.
  template <ProviderKind P>
  void invalidate(const P& provider) {
    invalidateBase(provider);
  }

  template <ProviderKind P>
  auto& notifier(const P& provider);
  // Settles with the next data or error of an asynchronous provider (at once
  // when it has one and is not loading). Keeps the provider alive meanwhile;
  // fails with ProviderDisposedError if it is disposed first.
  template <ProviderKind P>
  auto future(const P& provider);

  // Whether the provider currently has live state (in the container that
  // hosts it). Never creates it.
  [[nodiscard]] bool contains(const ProviderBase& provider) const;

  // Runs the disposals that are waiting for the next idle now.
  void disposeUnusedNow();

  // Used by the typed layer; not for application code.
  ElementBase& element(const ProviderBase& provider);
  void invalidateBase(const ProviderBase& provider);
  static Subscription makeSubscription(ElementBase& source, const std::shared_ptr<ListenerRecord>& record);
  void markDirty(ElementBase& element, bool refresh);
  void notifyChanged(ElementBase& element);
  void scheduleDisposeCheck(ElementBase& element);

  // Keeps changes queued until the outermost scope ends, then rebuilds the
  // dirty elements in order.
  class Batch {
   public:
    explicit Batch(ProviderContainer& container);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    std::shared_ptr<SchedulerState> state_;
    bool outer_;
  };

 private:
  friend class ElementBase;
  ProviderContainer* hostFor(const ProviderBase& provider);
  bool scopedHere(const ProviderBase& provider) const;
  void rebuild(ElementBase& element);
  void tearDownBuild(ElementBase& element);
  void dispose(ElementBase& element);
  static void notifyListeners(ElementBase& element);
  static void flush(SchedulerState& state);
  static void disposePass(SchedulerState& state);

  ProviderContainer* parent_ = nullptr;
  std::shared_ptr<SchedulerState> state_;
  std::unordered_map<const ProviderBase*, Override> overrides_;
  std::unordered_map<const ProviderBase*, std::shared_ptr<ElementBase>> elements_;
  int children_ = 0;
};

}  // namespace klemvora
