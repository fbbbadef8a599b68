#pragma once

// The kinds of provider, families, `select` and overrides. See container.h
// for the container's rules.
//
//   inline const Provider<int> answerProvider{"answerProvider", [](Ref&) { return 42; }};
//   inline const FutureProvider<Db> dbProvider{"dbProvider", [](Ref& ref) { return open(ref.watch(idProvider)); }};
//   class Counter : public Notifier<int> { int build(Ref&) override { return 0; } ... };
//   inline const NotifierProvider<Counter> counterProvider{"counterProvider"};
//   inline const ProviderFamily<Student, std::string> studentProvider{"studentProvider", [](Ref&, const std::string& id) {...}};

#include <concepts>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/providers/async_value.h"
#include "platform/providers/container.h"
#include "platform/providers/future.h"
#include "platform/providers/stream.h"

namespace klemvora {

// --------------------------------------------------------- typed element base

// An element holding a value of type V (for the asynchronous kinds V is an
// AsyncValue). The value is shared immutably, so a listener can hold on to it
// while the element moves on.
template <class V>
class ValueElement : public ElementBase {
 public:
  using ElementBase::ElementBase;

  // A copy of the value; rethrows the error of a failed build.
  [[nodiscard]] V get() const { return currentRef(); }
  [[nodiscard]] const V& currentRef() const {
    if (error_) std::rethrow_exception(error_);
    if (!value_) throw std::logic_error(provider().name() + " has no value");
    return *value_;
  }

  void deliver(const std::function<void(const V&)>& onChange,
               const std::function<void(std::exception_ptr)>& onError) const {
    if (error_) {
      if (onError) onError(error_);
      return;
    }
    if (const auto keep = value_; keep && onChange) onChange(*keep);
  }

 protected:
  // True when listeners must hear of the new value. A value equal to the
  // old one is no change when asked (plain providers compare, notifiers and
  // asynchronous values always announce a new state).
  bool store(V value, bool skipIfEqual) {
    if constexpr (std::equality_comparable<V>) {
      if (skipIfEqual && !error_ && value_ && *value_ == value) return false;
    }
    value_ = std::make_shared<const V>(std::move(value));
    error_ = nullptr;
    return true;
  }
  bool storeError(std::exception_ptr error) {
    value_.reset();
    error_ = std::move(error);
    return true;
  }
  void release() override {
    value_.reset();
    error_ = nullptr;
  }

  std::shared_ptr<const V> value_;
  std::exception_ptr error_;
};

// An element whose value is an AsyncValue<T>, fed by a future, a stream or an
// asynchronous notifier.
template <class T>
class AsyncElement : public ValueElement<AsyncValue<T>> {
 public:
  using ValueElement<AsyncValue<T>>::ValueElement;

  [[nodiscard]] const AsyncValue<T>& stateRef() const {
    static const AsyncValue<T> loading = AsyncValue<T>::loading();
    return this->value_ ? *this->value_ : loading;
  }

  // Sets the value from outside a build and tells the listeners.
  void put(AsyncValue<T> value) {
    const bool settled = !value.isLoading();
    this->store(std::move(value), false);
    if (settled) resolveWaiters();
    this->changed();
  }

  [[nodiscard]] Future<T> nextSettled() {
    const AsyncValue<T>& state = stateRef();
    if (this->value_ && !state.isLoading()) {
      if (state.hasError()) return Future<T>::failed(state.error());
      return Future<T>::ready(state.value());
    }
    Promise<T> promise;
    auto record = std::make_shared<ListenerRecord>();
    this->addListener(record);
    waiters_.push_back(Waiter{promise, record});
    return promise.future();
  }

 protected:
  // Takes over the future of a build: its value at once when it is ready,
  // otherwise loading (with the previous data) until it settles. A result
  // that arrives after this build was torn down is dropped.
  bool adopt(const Future<T>& future, bool refresh) {
    if (const Result<T>* result = future.result()) {
      settle(*result);
      return true;
    }
    this->store(AsyncValue<T>::loading().withPrevious(stateRef(), refresh), false);
    future.then([weak = this->weak_from_this(), token = this->buildToken()](const Result<T>& result) {
      if (!token) return;
      if (auto self = weak.lock()) static_cast<AsyncElement&>(*self).settle(result);
    });
    return true;
  }

  void settle(const Result<T>& result) {
    put(result.ok() ? AsyncValue<T>::data(result.value())
                    : AsyncValue<T>::error(result.error()).withPrevious(stateRef()));
  }

  void release() override {
    auto waiters = std::move(waiters_);
    waiters_.clear();
    ValueElement<AsyncValue<T>>::release();
    for (auto& waiter : waiters) {
      waiter.record->active = false;
      waiter.promise.reject(std::make_exception_ptr(ProviderDisposedError(this->provider().name())));
    }
  }

 private:
  struct Waiter {
    Promise<T> promise;
    std::shared_ptr<ListenerRecord> record;
  };

  void resolveWaiters() {
    if (waiters_.empty()) return;
    auto waiters = std::move(waiters_);
    waiters_.clear();
    const AsyncValue<T> state = stateRef();
    for (auto& waiter : waiters) {
      this->removeListener(waiter.record);
      if (state.hasError()) {
        waiter.promise.reject(state.error());
      } else {
        waiter.promise.resolve(state.value());
      }
    }
  }

  std::vector<Waiter> waiters_;
};

// ------------------------------------------------- providers built by a function

// What the plain, future and stream providers share: a build function (bound
// to an argument for a family member) and the element made from it. `Self`
// names the provider kind; its Element is built with the kind itself.
template <class Self, class Result>
class BuildingProvider : public ProviderBase {
 public:
  using BuildResult = Result;
  using Builder = std::function<Result(Ref&)>;
  template <class Arg>
  using FamilyBuilder = std::function<Result(Ref&, const Arg&)>;

  BuildingProvider(std::string name, Builder build, ProviderOptions options = {})
      : ProviderBase(std::move(name), std::move(options)), build_(std::move(build)) {}

  template <class Arg>
  static Builder bind(FamilyBuilder<Arg> build, Arg arg) {
    return [build = std::move(build), arg = std::move(arg)](Ref& ref) { return build(ref, arg); };
  }

  [[nodiscard]] std::shared_ptr<ElementBase> createElement(ProviderContainer& host) const override {
    return makeElement(host, build_, keepAlive());
  }
  [[nodiscard]] std::shared_ptr<ElementBase> makeElement(ProviderContainer& host, Builder build,
                                                          bool keepAlive) const {
    return std::make_shared<typename Self::Element>(host, static_cast<const Self&>(*this), std::move(build),
                                                    keepAlive);
  }

 private:
  Builder build_;
};

// ------------------------------------------------------------- plain provider

// A value computed from other providers. A build that throws leaves the
// provider in an error that readers get rethrown.
template <class T>
class Provider : public BuildingProvider<Provider<T>, T> {
 public:
  using Base = BuildingProvider<Provider<T>, T>;
  using typename Base::Builder;
  using Value = T;

  class Element : public ValueElement<T> {
   public:
    Element(ProviderContainer& host, const Provider& provider, Builder build, bool keepAlive)
        : ValueElement<T>(host, provider, keepAlive), build_(std::move(build)) {}

   protected:
    bool performBuild(bool) override {
      try {
        return this->store(build_(this->ref()), true);
      } catch (...) {
        return this->storeError(std::current_exception());
      }
    }

   private:
    Builder build_;
  };

  using Base::Base;
};

// ------------------------------------------------------------ future provider

// An asynchronous value: loading until the build's future settles.
template <class T>
class FutureProvider : public BuildingProvider<FutureProvider<T>, Future<T>> {
 public:
  using Base = BuildingProvider<FutureProvider<T>, Future<T>>;
  using typename Base::Builder;
  using Value = AsyncValue<T>;

  class Element : public AsyncElement<T> {
   public:
    Element(ProviderContainer& host, const FutureProvider& provider, Builder build, bool keepAlive)
        : AsyncElement<T>(host, provider, keepAlive), build_(std::move(build)) {}

   protected:
    bool performBuild(bool refresh) override {
      Future<T> future;
      try {
        future = build_(this->ref());
      } catch (...) {
        future = Future<T>::failed(std::current_exception());
      }
      return this->adopt(future, refresh);
    }

   private:
    Builder build_;
  };

  using Base::Base;
};

// ------------------------------------------------------------ stream provider

// The latest value of a stream; loading until its first value. The stream is
// listened to while the build lasts.
template <class T>
class StreamProvider : public BuildingProvider<StreamProvider<T>, Stream<T>> {
 public:
  using Base = BuildingProvider<StreamProvider<T>, Stream<T>>;
  using typename Base::Builder;
  using Value = AsyncValue<T>;

  class Element : public AsyncElement<T> {
   public:
    Element(ProviderContainer& host, const StreamProvider& provider, Builder build, bool keepAlive)
        : AsyncElement<T>(host, provider, keepAlive), build_(std::move(build)) {}

   protected:
    bool performBuild(bool refresh) override {
      this->store(AsyncValue<T>::loading().withPrevious(this->stateRef(), refresh), false);
      const auto weak = this->weak_from_this();
      const AliveToken token = this->buildToken();
      auto deliver = [weak, token](AsyncValue<T> value) {
        if (!token) return;
        if (auto self = weak.lock()) static_cast<Element&>(*self).put(std::move(value));
      };
      try {
        subscription_ = build_(this->ref()).listen(typename Stream<T>::Sink{
            [deliver](T value) { deliver(AsyncValue<T>::data(std::move(value))); },
            [deliver, weak](std::exception_ptr error) {
              auto self = weak.lock();
              if (!self) return;
              deliver(AsyncValue<T>::error(std::move(error))
                          .withPrevious(static_cast<Element&>(*self).stateRef()));
            }});
      } catch (...) {
        this->put(AsyncValue<T>::error(std::current_exception()).withPrevious(this->stateRef()));
      }
      return true;
    }
    void endBuild() override { subscription_.cancel(); }

   private:
    Builder build_;
    Subscription subscription_;
  };

  using Base::Base;
};

// ------------------------------------------------------------------ notifiers

template <class T>
class NotifierElement;

// A holder of state with methods that change it. The object lives as long as
// its provider's element: a rebuild (a watched provider changed) calls
// `build` again on the same object, disposal destroys it.
template <class T>
class Notifier {
 public:
  using State = T;
  Notifier() = default;
  virtual ~Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  virtual T build(Ref& ref) = 0;

  // The current state; throws when the last build failed.
  [[nodiscard]] const T& state() const { return element_->currentRef(); }

 protected:
  // Replaces the state and tells every listener, every time (states are
  // compared by identity, not by value).
  void setState(T value) { element_->put(std::move(value)); }
  [[nodiscard]] Ref& ref() const { return element_->notifierRef(); }
  // Alive while this object exists; for callbacks that arrive later.
  [[nodiscard]] AliveToken alive() const { return life_.token(); }

 private:
  friend class NotifierElement<T>;
  NotifierElement<T>* element_ = nullptr;
  Lifeline life_;
};

template <class T>
class NotifierElement : public ValueElement<T> {
 public:
  using ValueElement<T>::ValueElement;
  void put(T value) {
    this->store(std::move(value), false);
    this->changed();
  }
  Ref& notifierRef() { return this->ref(); }

 protected:
  void attach(Notifier<T>& notifier) { notifier.element_ = this; }
};

template <class T>
class AsyncNotifierElement;

// A notifier whose state is asynchronous: `build` returns a future, and the
// state is loading until it settles.
template <class T>
class AsyncNotifier {
 public:
  using State = T;
  AsyncNotifier() = default;
  virtual ~AsyncNotifier() = default;
  AsyncNotifier(const AsyncNotifier&) = delete;
  AsyncNotifier& operator=(const AsyncNotifier&) = delete;

  virtual Future<T> build(Ref& ref) = 0;

  [[nodiscard]] const AsyncValue<T>& state() const { return element_->stateRef(); }

 protected:
  void setState(AsyncValue<T> value) { element_->put(std::move(value)); }
  [[nodiscard]] Ref& ref() const { return element_->notifierRef(); }
  [[nodiscard]] AliveToken alive() const { return life_.token(); }

 private:
  friend class AsyncNotifierElement<T>;
  AsyncNotifierElement<T>* element_ = nullptr;
  Lifeline life_;
};

template <class T>
class AsyncNotifierElement : public AsyncElement<T> {
 public:
  using AsyncElement<T>::AsyncElement;
  Ref& notifierRef() { return this->ref(); }

 protected:
  void attach(AsyncNotifier<T>& notifier) { notifier.element_ = this; }
};

// Shared by the two notifier providers: N is made once per element by
// `create`, built on every build, destroyed on disposal.
template <class N, class Base, bool Async>
class NotifierProviderOf : public ProviderBase {
 public:
  using State = typename N::State;
  using Value = std::conditional_t<Async, AsyncValue<State>, State>;
  using Builder = std::function<std::unique_ptr<N>()>;
  template <class Arg>
  using FamilyBuilder = std::function<std::unique_ptr<N>(const Arg&)>;

  class Element : public Base {
   public:
    Element(ProviderContainer& host, const NotifierProviderOf& provider, Builder create, bool keepAlive)
        : Base(host, provider, keepAlive), create_(std::move(create)) {}

    N& notifier() {
      if (!notifier_) std::rethrow_exception(this->error_);
      return *notifier_;
    }

   protected:
    bool performBuild(bool refresh) override {
      try {
        if (!notifier_) {
          notifier_ = create_();
          this->attach(*notifier_);
        }
        if constexpr (Async) {
          Future<State> future;
          try {
            future = notifier_->build(this->ref());
          } catch (...) {
            future = Future<State>::failed(std::current_exception());
          }
          return this->adopt(future, refresh);
        } else {
          return this->store(notifier_->build(this->ref()), false);
        }
      } catch (...) {
        return this->storeError(std::current_exception());
      }
    }
    void release() override {
      Base::release();
      notifier_.reset();
    }

   private:
    Builder create_;
    std::unique_ptr<N> notifier_;
  };

  explicit NotifierProviderOf(std::string name, Builder create = defaultCreate(), ProviderOptions options = {})
      : ProviderBase(std::move(name), std::move(options)), create_(std::move(create)) {}

  template <class Arg>
  static Builder bind(FamilyBuilder<Arg> create, Arg arg) {
    return [create = std::move(create), arg = std::move(arg)] { return create(arg); };
  }

  [[nodiscard]] std::shared_ptr<ElementBase> createElement(ProviderContainer& host) const override {
    return makeElement(host, create_, keepAlive());
  }
  [[nodiscard]] std::shared_ptr<ElementBase> makeElement(ProviderContainer& host, Builder create,
                                                          bool keepAlive) const {
    return std::make_shared<Element>(host, *this, std::move(create), keepAlive);
  }

 private:
  static Builder defaultCreate() {
    if constexpr (std::is_default_constructible_v<N>) {
      return [] { return std::make_unique<N>(); };
    } else {
      return nullptr;
    }
  }

  Builder create_;
};

template <class N>
using NotifierProvider = NotifierProviderOf<N, NotifierElement<typename N::State>, false>;
template <class N>
using AsyncNotifierProvider = NotifierProviderOf<N, AsyncNotifierElement<typename N::State>, true>;

// ------------------------------------------------------------------- families

namespace detail {
template <class Arg>
std::string describeArgument(const Arg& arg) {
  if constexpr (std::is_convertible_v<const Arg&, std::string_view>) {
    return std::string(std::string_view(arg));
  } else if constexpr (std::is_arithmetic_v<Arg>) {
    return std::to_string(arg);
  } else {
    return "…";
  }
}
}  // namespace detail

// Providers keyed by an argument. Each argument has its own member with its
// own lifetime; asking twice for one argument gives the same member
// ("name(argument)").
template <class P, class Arg>
class Family {
 public:
  using MemberBuilder = typename P::template FamilyBuilder<Arg>;

  Family(std::string name, MemberBuilder build, ProviderOptions options = {})
      : name_(std::move(name)), build_(std::move(build)), options_(std::move(options)) {}
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  const P& operator()(const Arg& arg) const {
    auto found = members_.find(arg);
    if (found == members_.end()) {
      auto member = std::make_unique<P>(name_ + "(" + detail::describeArgument(arg) + ")",
                                        P::template bind<Arg>(build_, arg), options_);
      found = members_.emplace(arg, std::move(member)).first;
    }
    return *found->second;
  }

  [[nodiscard]] const std::string& name() const { return name_; }

 private:
  std::string name_;
  MemberBuilder build_;
  ProviderOptions options_;
  mutable std::map<Arg, std::unique_ptr<P>> members_;
};

template <class T, class Arg>
using ProviderFamily = Family<Provider<T>, Arg>;
template <class T, class Arg>
using FutureProviderFamily = Family<FutureProvider<T>, Arg>;
template <class T, class Arg>
using StreamProviderFamily = Family<StreamProvider<T>, Arg>;
template <class N, class Arg>
using NotifierProviderFamily = Family<NotifierProvider<N>, Arg>;
template <class N, class Arg>
using AsyncNotifierProviderFamily = Family<AsyncNotifierProvider<N>, Arg>;

// ------------------------------------------------------------------ selection

template <class P, class F>
class Selection {
 public:
  using Source = P;
  using Result = std::decay_t<std::invoke_result_t<const F&, const typename P::Value&>>;
  static_assert(std::equality_comparable<Result>, "a selected part must be comparable");

  Selection(const P& provider, F project) : provider_(provider), project_(std::move(project)) {}
  [[nodiscard]] const P& provider() const { return provider_; }
  [[nodiscard]] Result project(const typename P::Value& value) const { return project_(value); }

 private:
  const P& provider_;
  F project_;
};

// A part of a provider's value; watching or listening to it reacts only when
// that part changes.
template <ProviderKind P, class F>
Selection<P, F> select(const P& provider, F project) {
  return Selection<P, F>(provider, std::move(project));
}

// ------------------------------------------------------------------ overrides

// Replaces a plain provider by a fixed value (start-up hands the database and
// the preferences to the root container this way). The value is never
// disposed.
template <class T>
Override overrideValue(const Provider<T>& provider, T value) {
  return Override{&provider, [&provider, value = std::move(value)](ProviderContainer& host) {
                    return provider.makeElement(host, [value](Ref&) { return value; }, true);
                  }};
}

// Replaces how a provider is built inside one container: a child scope gets
// its own instance (a filter holding a screen's arguments, a fresh
// controller).
template <ProviderKind P>
Override overrideWith(const P& provider, typename P::Builder build) {
  return Override{&provider, [&provider, build = std::move(build)](ProviderContainer& host) {
                    return provider.makeElement(host, build, provider.keepAlive());
                  }};
}

// ------------------------------------------------- container and ref members

template <ProviderKind P>
typename P::Value ProviderContainer::read(const P& provider) {
  Batch batch(*this);
  return static_cast<typename P::Element&>(element(provider)).get();
}

template <ProviderKind P>
Subscription ProviderContainer::listen(const P& provider, std::function<void(const typename P::Value&)> onChange,
                                       ListenOptions options) {
  using E = typename P::Element;
  Batch batch(*this);
  auto& source = static_cast<E&>(element(provider));
  auto record = std::make_shared<ListenerRecord>();
  record->onChange = [onChange, onError = options.onError](ElementBase& changed) {
    static_cast<E&>(changed).deliver(onChange, onError);
  };
  source.addListener(record);
  if (options.fireImmediately) source.deliver(onChange, options.onError);
  return makeSubscription(source, record);
}

template <SelectionKind S>
Subscription ProviderContainer::listen(const S& selection, std::function<void(const typename S::Result&)> onChange,
                                       ListenOptions options) {
  using E = typename S::Source::Element;
  using R = typename S::Result;
  Batch batch(*this);
  auto& source = static_cast<E&>(element(selection.provider()));
  std::shared_ptr<std::optional<R>> last = std::make_shared<std::optional<R>>();
  try {
    last->emplace(selection.project(source.currentRef()));
  } catch (...) {
  }
  auto record = std::make_shared<ListenerRecord>();
  record->onChange = [selection, onChange, last](ElementBase& changed) {
    R next = selection.project(static_cast<E&>(changed).currentRef());
    if (*last && **last == next) return;
    *last = next;
    onChange(next);
  };
  source.addListener(record);
  if (options.fireImmediately && *last) onChange(**last);
  return makeSubscription(source, record);
}

template <ProviderKind P>
auto& ProviderContainer::notifier(const P& provider) {
  Batch batch(*this);
  return static_cast<typename P::Element&>(element(provider)).notifier();
}

template <ProviderKind P>
auto ProviderContainer::future(const P& provider) {
  Batch batch(*this);
  return static_cast<typename P::Element&>(element(provider)).nextSettled();
}

template <ProviderKind P>
typename P::Value Ref::watch(const P& provider) {
  if (!self_.building_) throw std::logic_error("watch outside the build of " + self_.provider().name());
  ProviderContainer& container = self_.host();
  ProviderContainer::Batch batch(container);
  auto& source = static_cast<typename P::Element&>(container.element(provider));
  auto record = std::make_shared<ListenerRecord>();
  record->onChange = [weakSelf = self_.weak_from_this()](ElementBase&) {
    if (auto self = weakSelf.lock()) self->host().markDirty(*self, false);
  };
  self_.addDependency(source, std::move(record), true);
  return source.get();
}

template <SelectionKind S>
typename S::Result Ref::watch(const S& selection) {
  using E = typename S::Source::Element;
  using R = typename S::Result;
  if (!self_.building_) throw std::logic_error("watch outside the build of " + self_.provider().name());
  ProviderContainer& container = self_.host();
  ProviderContainer::Batch batch(container);
  auto& source = static_cast<E&>(container.element(selection.provider()));
  auto record = std::make_shared<ListenerRecord>();
  // Registered before projecting, so a failed projection (an error value)
  // still rebuilds this element when the source recovers.
  auto last = std::make_shared<std::optional<R>>();
  record->onChange = [weakSelf = self_.weak_from_this(), selection, last](ElementBase& changed) {
    try {
      R next = selection.project(static_cast<E&>(changed).currentRef());
      if (*last && **last == next) return;
      *last = std::move(next);
    } catch (...) {
      // The source failed: let the watcher see the error on rebuild.
    }
    if (auto self = weakSelf.lock()) self->host().markDirty(*self, false);
  };
  self_.addDependency(source, std::move(record), true);
  R current = selection.project(source.currentRef());
  *last = current;
  return current;
}

template <ProviderKind P>
typename P::Value Ref::read(const P& provider) {
  return self_.host().read(provider);
}

template <ProviderKind P>
void Ref::listen(const P& provider, std::function<void(const typename P::Value&)> onChange, bool fireImmediately) {
  using E = typename P::Element;
  ProviderContainer& container = self_.host();
  ProviderContainer::Batch batch(container);
  auto& source = static_cast<E&>(container.element(provider));
  auto record = std::make_shared<ListenerRecord>();
  record->onChange = [onChange](ElementBase& changed) { static_cast<E&>(changed).deliver(onChange, nullptr); };
  self_.addDependency(source, record, false);
  if (fireImmediately) source.deliver(onChange, nullptr);
}

template <ProviderKind P>
void Ref::invalidate(const P& provider) {
  self_.host().invalidate(provider);
}

template <ProviderKind P>
auto& Ref::notifier(const P& provider) {
  return self_.host().notifier(provider);
}

template <ProviderKind P>
auto Ref::future(const P& provider) {
  return self_.host().future(provider);
}

}  // namespace klemvora
