/*
 * Exercises providers whose values live in a ProviderContainer: built on first use, rebuilt when
 * something they watch changes, and disposed on an idle pass once nothing holds them. The
 * file-level definitions carry no values, so each test starts afresh with its own container.
 * Builds report to a Journal through a global pointer set by the fixture, and tests compare counts
 * and order. drainMainLoop runs the pending idle work, so checks before and after it separate
 * immediate effects from deferred ones. Async and stream tests reach their promises and signal
 * through similar pointers and settle them by hand.
 */
#include "platform/providers/providers.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/main_loop.h"

namespace klemvora {
namespace {

using testing::drainMainLoop;

// How often each provider was built and disposed, by name.
struct Journal {
  std::map<std::string, int> builds;
  std::map<std::string, int> disposals;
  std::vector<std::string> events;

  // Called at the start of a build. The clean-up is tied to that build's ref, so a rebuild counts
  // one disposal for the old build and one more build for the new one. The name is captured by
  // value because the caller's string may be a temporary that is gone by then.
  void built(Ref& ref, const std::string& name) {
    ++builds[name];
    events.push_back("build " + name);
    ref.onDispose([this, name] {
      ++disposals[name];
      events.push_back("dispose " + name);
    });
  }
};

// The provider lambdas are file-level constants and cannot capture a fixture, so they find the
// current test's journal here. It is null outside a ProvidersTest, and a journalled build would
// then dereference null.
Journal* journal = nullptr;

class ProvidersTest : public ::testing::Test {
 protected:
  ProvidersTest() { journal = &log; }
  ~ProvidersTest() override {
    // Idle work the test left queued runs while log still exists, because the dispose callbacks
    // point into it, and does not spill over into the next test.
    drainMainLoop();
    journal = nullptr;
  }
  Journal log;
};

// ---------------------------------------------------------------- providers

class Counter : public Notifier<int> {
 public:
  // A rebuild starts from 0 again, so invalidating the counter drops its earlier increments.
  int build(Ref& ref) override {
    journal->built(ref, "counter");
    return 0;
  }
  void increment() { setState(state() + 1); }
  void set(int value) { setState(value); }
  // Lets a test keep the token and ask it after disposal, when the notifier itself may no longer
  // be touched.
  [[nodiscard]] AliveToken token() const { return alive(); }
};
const NotifierProvider<Counter> counterProvider{"counterProvider"};

// The watch does two things: it returns the counter's value, and it ties the counter's lifetime
// and changes to this provider.
const Provider<int> doubledProvider{"doubledProvider", [](Ref& ref) {
                                      journal->built(ref, "doubled");
                                      return ref.watch(counterProvider) * 2;
                                    }};

// Gives counter * 2 + 1 through a chain of two watches, so a counter change has to travel through
// doubled to arrive here.
const Provider<int> keptProvider{"keptProvider",
                                 [](Ref& ref) {
                                   journal->built(ref, "kept");
                                   return ref.watch(doubledProvider) + 1;
                                 },
                                 {.keepAlive = true}};

const Provider<bool> parityProvider{"parityProvider", [](Ref& ref) {
                                      journal->built(ref, "parity");
                                      return ref.watch(counterProvider) % 2 == 0;
                                    }};

// Watches only the parity of the counter. A step from 0 to 2 leaves the selected value true and
// causes no rebuild; a step from 2 to 3 turns it false and does.
const Provider<std::string> paritySelectProvider{"paritySelectProvider", [](Ref& ref) {
                                                   journal->built(ref, "paritySelect");
                                                   const bool even =
                                                       ref.watch(select(counterProvider, [](int v) { return v % 2 == 0; }));
                                                   return std::string(even ? "even" : "odd");
                                                 }};

// A diamond: sum watches two providers that both watch the counter.
const Provider<int> plusOneProvider{"plusOneProvider", [](Ref& ref) { return ref.watch(counterProvider) + 1; }};
const Provider<int> sumProvider{"sumProvider", [](Ref& ref) {
                                  journal->built(ref, "sum");
                                  return ref.watch(plusOneProvider) + ref.watch(doubledProvider);
                                }};

const ProviderFamily<std::string, int> labelFamily{"labelFamily", [](Ref& ref, const int& id) {
                                                     journal->built(ref, "label" + std::to_string(id));
                                                     return "label " + std::to_string(id);
                                                   }};

// keepAlive applies to each member by itself: a member stays once it has been built.
const ProviderFamily<int, int> keptMemberFamily{"keptMemberFamily",
                                                [](Ref& ref, const int& id) {
                                                  journal->built(ref, "member" + std::to_string(id));
                                                  return ref.watch(doubledProvider) + id;
                                                },
                                                {.keepAlive = true}};

// ------------------------------------------------------------------ lifetimes

TEST_F(ProvidersTest, AutoDisposeWaitsForTheNextIdleAfterTheLastListener) {
  ProviderContainer container;
  auto first = container.listen(doubledProvider, [](const int&) {});
  auto second = container.listen(doubledProvider, [](const int&) {});
  drainMainLoop();
  first.cancel();
  drainMainLoop();
  EXPECT_TRUE(container.contains(doubledProvider)) << "one listener is left";

  second.cancel();
  // Cancelling the last listener only schedules the disposal, so the value is still held and its
  // clean-up has not run.
  EXPECT_TRUE(container.contains(doubledProvider)) << "disposed before the next idle";
  EXPECT_EQ(log.disposals["doubled"], 0);
  drainMainLoop();
  EXPECT_FALSE(container.contains(doubledProvider));
  EXPECT_FALSE(container.contains(counterProvider)) << "what it watched goes in the same pass";
  EXPECT_EQ(log.disposals["doubled"], 1);
  EXPECT_EQ(log.disposals["counter"], 1);
}

TEST_F(ProvidersTest, APageSwapWithinOneEventKeepsSharedProviders) {
  ProviderContainer container;
  // The optional lets the test end the subscription at a chosen moment: reset destroys it, and
  // destruction cancels it.
  std::optional<Subscription> oldPage = container.listen(doubledProvider, [](const int&) {});
  drainMainLoop();
  // One event: the old page goes, the new one subscribes.
  oldPage.reset();
  auto newPage = container.listen(doubledProvider, [](const int&) {});
  drainMainLoop();
  // Still the first build: the new listener arrived before the idle pass and took over the value
  // already there.
  EXPECT_EQ(log.builds["doubled"], 1);
  EXPECT_EQ(log.disposals["doubled"], 0);
  EXPECT_TRUE(container.contains(doubledProvider));
}

TEST_F(ProvidersTest, AValueOnlyReadIsDisposedOnTheNextIdle) {
  ProviderContainer container;
  // A read leaves no listener behind, so the value it builds is due for disposal from the start.
  EXPECT_EQ(container.read(doubledProvider), 0);
  EXPECT_TRUE(container.contains(doubledProvider));
  drainMainLoop();
  EXPECT_FALSE(container.contains(doubledProvider));
  EXPECT_EQ(log.disposals["doubled"], 1);
}

TEST_F(ProvidersTest, KeepAliveOutlivesItsListenersAndKeepsWhatItWatches) {
  {
    ProviderContainer container;
    {
      // The subscription ends with this inner block, so from here on keepAlive alone holds the
      // provider.
      auto subscription = container.listen(keptProvider, [](const int&) {});
    }
    drainMainLoop();
    EXPECT_TRUE(container.contains(keptProvider));
    EXPECT_TRUE(container.contains(doubledProvider)) << "a kept provider keeps what it watches";
    // And it keeps following what it watches.
    container.notifier(counterProvider).set(5);
    // 5 * 2 + 1 = 11: the change passed through doubled although nobody was listening to either
    // provider.
    EXPECT_EQ(container.read(keptProvider), 11);
    EXPECT_EQ(log.disposals["kept"], 1) << "its old build was torn down";
    EXPECT_EQ(log.builds["kept"], 2);
  }
  // The end of the container overrides keepAlive: the second build gets its clean-up too, without
  // an idle pass.
  EXPECT_EQ(log.disposals["kept"], 2) << "disposed with its container";
  // Each build of doubled must have been cleaned up, however many the change caused.
  EXPECT_EQ(log.disposals["doubled"], log.builds["doubled"]);
}

TEST_F(ProvidersTest, FamilyMembersHaveTheirOwnLifetimes) {
  ProviderContainer container;
  // Equal arguments give back the same provider object. The later calls with the same id depend on
  // this to mean the same entry in the container.
  EXPECT_EQ(&labelFamily(1), &labelFamily(1));
  EXPECT_NE(&labelFamily(1), &labelFamily(2));
  EXPECT_EQ(labelFamily(7).name(), "labelFamily(7)");

  auto one = container.listen(labelFamily(1), [](const std::string&) {});
  std::string twoValue;
  auto two = container.listen(labelFamily(2), [](const std::string&) {}, {.fireImmediately = false});
  twoValue = container.read(labelFamily(2));
  EXPECT_EQ(twoValue, "label 2");
  one.cancel();
  drainMainLoop();
  EXPECT_FALSE(container.contains(labelFamily(1)));
  EXPECT_TRUE(container.contains(labelFamily(2)));
  EXPECT_EQ(log.disposals["label1"], 1);
  EXPECT_EQ(log.disposals["label2"], 0);

  // A kept member stays, and keeps alive the providers it watches.
  EXPECT_EQ(container.read(keptMemberFamily(3)), 3);
  // The read gave 0 * 2 + 3 = 3 and left no listener, so only keepAlive carries the member through
  // this drain.
  drainMainLoop();
  EXPECT_TRUE(container.contains(keptMemberFamily(3)));
  EXPECT_TRUE(container.contains(doubledProvider));
}

// ------------------------------------------------------------------- rebuilds

TEST_F(ProvidersTest, AWatchedChangeRebuildsAfterRunningOnDispose) {
  ProviderContainer container;
  std::vector<int> seen;
  // Without fireImmediately the current value is not reported, so seen starts empty and holds
  // changes only, not the initial 0.
  auto subscription = container.listen(doubledProvider, [&](const int& value) { seen.push_back(value); });
  container.notifier(counterProvider).increment();
  container.notifier(counterProvider).increment();
  EXPECT_EQ(seen, (std::vector<int>{2, 4})) << "listeners hear of it before the change returns";
  // One build for the listen and one for each increment. The third is still in use, which leaves
  // two disposals.
  EXPECT_EQ(log.builds["doubled"], 3);
  EXPECT_EQ(log.disposals["doubled"], 2);
  // Each rebuild comes after the old build's clean-up.
  const std::vector<std::string> tail(log.events.end() - 2, log.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"dispose doubled", "build doubled"}));
}

TEST_F(ProvidersTest, AnEqualValueIsNoChangeForWatchers) {
  ProviderContainer container;
  std::vector<std::string> seen;
  auto subscription = container.listen(paritySelectProvider, [&](const std::string& value) { seen.push_back(value); });
  auto parity = container.listen(parityProvider, [](const bool&) {});
  container.notifier(counterProvider).set(2);  // still even
  EXPECT_EQ(log.builds["paritySelect"], 1) << "select ignores a change of another part";
  EXPECT_EQ(log.builds["parity"], 2) << "a plain watch rebuilds";
  // 2 to 3 changes the parity, so this is the first step that gets past the select.
  container.notifier(counterProvider).set(3);
  EXPECT_EQ(log.builds["paritySelect"], 2);
  EXPECT_EQ(seen, (std::vector<std::string>{"odd"}));

  std::vector<bool> parities;
  // The counter is 3 here, so the selection starts as false. 4 keeps it false, 12 turns it true
  // and 13 keeps it true: three changes of the counter, one call.
  auto direct = container.listen(select(counterProvider, [](int v) { return v > 10; }),
                                 [&](const bool& big) { parities.push_back(big); });
  container.notifier(counterProvider).set(4);
  container.notifier(counterProvider).set(12);
  container.notifier(counterProvider).set(13);
  EXPECT_EQ(parities, (std::vector<bool>{true}));
}

TEST_F(ProvidersTest, ADiamondIsRebuiltOnceWithConsistentValues) {
  ProviderContainer container;
  std::vector<int> seen;
  auto subscription = container.listen(sumProvider, [&](const int& value) { seen.push_back(value); });
  // For a counter of 1 the two arms are 2 and 2, giving 4; for 2 they are 3 and 4, giving 7.
  // Rebuilding the sum as soon as the first arm had changed would have let listeners see 2 + 0 = 2
  // on the way to 4.
  container.notifier(counterProvider).set(1);
  container.notifier(counterProvider).set(2);
  // (c + 1) + 2c, never a mix of an old and a new part.
  EXPECT_EQ(seen, (std::vector<int>{4, 7}));
  // The first build and one for each set. A rebuild for each changed arm would make it five.
  EXPECT_EQ(log.builds["sum"], 3);
}

TEST_F(ProvidersTest, NotifierKeepsItsObjectAcrossRebuildsAndEndsWithDisposal) {
  ProviderContainer container;
  auto subscription = container.listen(counterProvider, [](const int&) {});
  Counter* before = &container.notifier(counterProvider);
  const AliveToken token = before->token();
  // Runs build again on the same object rather than making a new notifier, so references that
  // callers hold stay good while the provider is held.
  container.invalidate(counterProvider);
  EXPECT_EQ(&container.notifier(counterProvider), before);
  EXPECT_EQ(log.builds["counter"], 2);
  subscription.cancel();
  drainMainLoop();
  // The pointer taken earlier must not be used any more at this point; the token is the one thing
  // that can still be asked.
  EXPECT_FALSE(token.alive()) << "a late callback can tell that the notifier is gone";
}

// ----------------------------------------------------------- listener safety

TEST_F(ProvidersTest, NoCallbackAfterTheSubscriptionEnds) {
  ProviderContainer container;
  int secondCalls = 0;
  // Declared before the first listener, whose callback captures it by reference, but filled after
  // it: the first must be registered earlier so that it runs earlier and can end this one in the
  // middle of the same notification.
  std::optional<Subscription> second;
  // The first listener ends the second one, as a page closing itself would.
  auto first = container.listen(counterProvider, [&](const int&) { second.reset(); });
  second = container.listen(counterProvider, [&](const int&) { ++secondCalls; });
  container.notifier(counterProvider).increment();
  EXPECT_EQ(secondCalls, 0);

  int lateCalls = 0;
  auto late = container.listen(doubledProvider, [&](const int&) { ++lateCalls; });
  late.cancel();
  // No idle pass has run since the cancel, so doubled is still in the container and the change can
  // reach it. Only the ended subscription keeps the callback silent.
  container.notifier(counterProvider).increment();
  EXPECT_EQ(lateCalls, 0);
}

TEST_F(ProvidersTest, SubscriptionsMayOutliveTheirContainer) {
  int calls = 0;
  Subscription survivor;
  {
    ProviderContainer container;
    survivor = container.listen(doubledProvider, [&](const int&) { ++calls; });
  }
  // Destroying the container disposes at once, listener or not, with no help from the main loop.
  EXPECT_EQ(log.disposals["doubled"], 1);
  // The container is gone, so cancelling must cope without it.
  survivor.cancel();
  drainMainLoop();
  EXPECT_EQ(calls, 0);
}

TEST_F(ProvidersTest, ACycleIsAnErrorNotACrash) {
  // A pointer, because selfish has to name a provider that is defined after it. All three are
  // static so that the lambdas can use them without capturing.
  static Provider<int>* other = nullptr;
  static const Provider<int> selfish{"selfish", [](Ref& ref) { return ref.watch(*other); }};
  static Provider<int> partner{"partner", [](Ref& ref) { return ref.watch(selfish) + 1; }};
  other = &partner;
  ProviderContainer container;
  // Reading selfish builds partner, which watches selfish while that build is still running. This
  // must end in an exception, not in endless recursion.
  EXPECT_THROW((void)container.read(selfish), std::logic_error);
}

// ----------------------------------------------------------- async providers

struct Pending {
  // One entry per build, in build order: back() belongs to the current build, and earlier ones
  // belong to builds already torn down.
  std::vector<Promise<std::string>> promises;
};
Pending* pending = nullptr;

// The counter's value is not used. Watching it gives the tests a way to force a rebuild, which
// leaves a new unsettled promise in the list.
const FutureProvider<std::string> nameProvider{"nameProvider", [](Ref& ref) {
                                                 journal->built(ref, "name");
                                                 (void)ref.watch(counterProvider);
                                                 Promise<std::string> promise;
                                                 // Copies of a promise share one state, so settling
                                                 // the stored copy settles the future returned below.
                                                 pending->promises.push_back(promise);
                                                 return promise.future();
                                               }};

class AsyncNamesTest : public ProvidersTest {
 protected:
  AsyncNamesTest() { pending = &promises; }
  // Runs before the base destructor drains the main loop, so the idle work run there must not
  // build nameProvider.
  ~AsyncNamesTest() override { pending = nullptr; }
  Pending promises;
};

TEST_F(AsyncNamesTest, LoadingCarriesThePreviousValueAndTellsReloadFromRefresh) {
  ProviderContainer container;
  std::vector<AsyncValue<std::string>> seen;
  // fireImmediately reports the first loading state too, which gives the later states fixed places
  // in seen.
  auto subscription = container.listen(nameProvider, [&](const AsyncValue<std::string>& v) { seen.push_back(v); },
                                       {.fireImmediately = true});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].isLoading());
  EXPECT_FALSE(seen[0].hasValue());

  // Listeners are called inside resolve, so the new state can be checked with no drain in between.
  promises.promises.back().resolve("Анна");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].value(), "Анна");
  EXPECT_FALSE(seen[1].isLoading());

  // A watched provider changed: reloading, with the old data.
  container.notifier(counterProvider).increment();
  ASSERT_EQ(seen.size(), 3u);
  // Both flags hold: reloading is a form of loading, set apart from the refresh that an
  // invalidation causes further down.
  EXPECT_TRUE(seen[2].isLoading());
  EXPECT_TRUE(seen[2].isReloading());
  EXPECT_EQ(seen[2].value(), "Анна");

  promises.promises.back().reject(std::make_exception_ptr(std::runtime_error("нет связи")));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[3].hasError());
  EXPECT_EQ(seen[3].errorMessage(), "нет связи");
  EXPECT_EQ(seen[3].value(), "Анна") << "an error keeps the last data";

  // Invalidated: refreshing, with the old data still on show.
  container.invalidate(nameProvider);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[4].isRefreshing());
  EXPECT_EQ(seen[4].value(), "Анна");
  promises.promises.back().resolve("Борис");
  EXPECT_EQ(container.read(nameProvider).value(), "Борис");
  // The error of the failed reload does not linger: new data replaces it, while an error keeps the
  // old data.
  EXPECT_FALSE(container.read(nameProvider).hasError());
}

TEST_F(AsyncNamesTest, ALateResultIsDroppedAfterRebuildAndAfterDisposal) {
  ProviderContainer container;
  int calls = 0;
  auto subscription = container.listen(nameProvider, [&](const AsyncValue<std::string>&) { ++calls; });
  // Copied before the increment, because the rebuild appends a promise and back() then means
  // another build.
  Promise<std::string> stale = promises.promises.back();
  container.notifier(counterProvider).increment();
  // Taken after the rebuild's own notifications, so only the stale result could still raise the
  // count.
  const int afterRebuild = calls;
  stale.resolve("старое");
  EXPECT_EQ(calls, afterRebuild) << "the result of a torn-down build is dropped";
  // The new build is still waiting and no earlier value existed, so any value found here would be
  // the stale one.
  EXPECT_FALSE(container.read(nameProvider).hasValue());

  Promise<std::string> current = promises.promises.back();
  subscription.cancel();
  drainMainLoop();
  ASSERT_FALSE(container.contains(nameProvider));
  current.resolve("поздно");
  EXPECT_EQ(calls, afterRebuild);
  EXPECT_FALSE(container.contains(nameProvider)) << "a late result builds nothing";
  EXPECT_EQ(log.builds["name"], log.disposals["name"]);
}

TEST_F(AsyncNamesTest, AwaitingTheFutureKeepsTheProviderAndFailsOnDisposal) {
  std::optional<std::string> got;
  std::string failure;
  {
    ProviderContainer container;
    // No listener is attached: the pending future alone must hold the provider through the drain
    // that follows.
    container.future(nameProvider).then([&](const Result<std::string>& r) { got = r.value(); });
    drainMainLoop();
    ASSERT_TRUE(container.contains(nameProvider)) << "kept while someone awaits it";
    promises.promises.back().resolve("Вера");
    EXPECT_EQ(got, "Вера");

    container.invalidate(nameProvider);
    // This future belongs to the build after the invalidation and is never settled. The container
    // ends first, and its destruction calls the callback, which is why failure is declared outside
    // the block.
    container.future(nameProvider).then([&](const Result<std::string>& r) { failure = describeError(r.error()); });
  }
  EXPECT_EQ(failure, "nameProvider was disposed");
}

// A stream from a signal, counting its listeners.
Signal<int>* ticks = nullptr;
const StreamProvider<int> tickProvider{"tickProvider", [](Ref& ref) {
                                         journal->built(ref, "tick");
                                         // The function runs when the provider subscribes, not
                                         // when the stream is made. It delivers 0 before
                                         // returning, then forwards the signal, and the connection
                                         // it returns is what disposal cancels.
                                         return Stream<int>([](Stream<int>::Sink sink) {
                                           sink.onData(0);
                                           return ticks->connect([sink](int v) {
                                             // A negative tick plays the failing source, so one
                                             // signal can drive both data and errors.
                                             if (v < 0) {
                                               sink.onError(std::make_exception_ptr(std::runtime_error("сбой")));
                                             } else {
                                               sink.onData(v);
                                             }
                                           });
                                         });
                                       }};

TEST_F(ProvidersTest, AStreamIsListenedToWhileItsProviderLives) {
  // Declared before the container, so it is destroyed after it and outlives the stream connected
  // to it.
  Signal<int> signal;
  ticks = &signal;
  ProviderContainer container;
  std::vector<int> values;
  auto subscription = container.listen(tickProvider, [&](const AsyncValue<int>& v) {
    if (!v.hasError()) values.push_back(v.value());
  });
  EXPECT_EQ(container.read(tickProvider).value(), 0) << "a first value given at once is no loading state";
  signal.emit(1);
  signal.emit(-1);
  signal.emit(2);
  // The 0 was already the state when listening began, and -1 arrived as an error that the callback
  // skips. The 2 shows that an error does not end the stream.
  EXPECT_EQ(values, (std::vector<int>{1, 2}));
  EXPECT_EQ(signal.size(), 1u);
  subscription.cancel();
  drainMainLoop();
  EXPECT_EQ(signal.size(), 0u) << "disposal ends the stream's subscription";
  // Nobody is connected any more, so this must reach no sink of the disposed provider.
  signal.emit(3);
  ticks = nullptr;
}

// A value that counts the copies made of it.
struct CountedCopies {
  explicit CountedCopies(int* copies) : copies(copies) {}
  // The counter belongs to the test and all copies point to it, so a copy of a copy is counted as
  // well. Moves leave it alone.
  CountedCopies(const CountedCopies& other) : copies(other.copies) { ++*copies; }
  CountedCopies(CountedCopies&&) noexcept = default;
  CountedCopies& operator=(const CountedCopies& other) {
    copies = other.copies;
    ++*copies;
    return *this;
  }
  CountedCopies& operator=(CountedCopies&&) noexcept = default;
  ~CountedCopies() = default;
  int* copies;
};

// A stream's value, mapped as a repository maps its rows, is handed over to
// the provider's state: a copy of a list of thousands of visits would cost
// about as much as reading them.
TEST_F(ProvidersTest, AStreamValueReachesItsProviderWithoutACopy) {
  int copies = 0;
  const StreamProvider<CountedCopies> countedProvider{"countedProvider", [&copies](Ref&) {
                                                        // Delivers its one value at once and returns an
                                                        // empty subscription, as there is no source to
                                                        // disconnect from.
                                                        return Stream<int>([](Stream<int>::Sink sink) {
                                                                 sink.onData(1);
                                                                 return Subscription();
                                                               })
                                                            .map([&copies](int) { return CountedCopies(&copies); });
                                                      }};
  ProviderContainer container;
  bool got = false;
  auto subscription = container.listen(
      countedProvider, [&](const AsyncValue<CountedCopies>& v) { got = got || v.hasValue(); },
      {.fireImmediately = true});
  // Needed beside the count: zero copies would also be true if the value had never arrived.
  EXPECT_TRUE(got);
  EXPECT_EQ(copies, 0);
}

class Loader : public AsyncNotifier<int> {
 public:
  // An already settled future, so the provider has data straight after its first build.
  Future<int> build(Ref&) override { return Future<int>::ready(10); }
  void startLoading() {
    setState(AsyncValue<int>::loading());
    Promise<int> promise;
    promise_ = promise;
    // The callback may run after the notifier is destroyed, when this no longer points to
    // anything. The token is captured by value and must be checked before any member is used.
    promise.future().then([this, token = alive()](const Result<int>& r) {
      if (!token) return;
      setState(AsyncValue<int>::data(r.value()));
    });
  }
  Promise<int> promise_;
};
const AsyncNotifierProvider<Loader> loaderProvider{"loaderProvider"};

TEST_F(ProvidersTest, AsyncNotifierStateAndAFinishedLoadAfterDisposal) {
  ProviderContainer container;
  std::vector<AsyncValue<int>> seen;
  // The initial 10 is not reported, so seen holds just the two states that startLoading and the
  // resolve produce.
  auto subscription = container.listen(loaderProvider, [&](const AsyncValue<int>& v) { seen.push_back(v); });
  EXPECT_EQ(container.read(loaderProvider).value(), 10) << "a ready build future gives data at once";
  Loader& loader = container.notifier(loaderProvider);
  loader.startLoading();
  Promise<int> promise = loader.promise_;
  promise.resolve(11);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].isLoading());
  EXPECT_EQ(seen[1].value(), 11);

  container.notifier(loaderProvider).startLoading();
  // Copied out while the notifier exists: its promise_ member goes away with it on disposal.
  Promise<int> orphan = container.notifier(loaderProvider).promise_;
  subscription.cancel();
  drainMainLoop();
  ASSERT_FALSE(container.contains(loaderProvider));
  orphan.resolve(12);  // the notifier is gone: its token says so
}

// ------------------------------------------------------------------ overrides

struct Store {
  std::string name;
};
// Has no usable value of its own, so a container must override it before anything that depends on
// it can be built.
const Provider<std::shared_ptr<Store>> storeProvider{"storeProvider", [](Ref&) -> std::shared_ptr<Store> {
                                                       throw std::logic_error("store is not initialised");
                                                     }};
const Provider<std::string> storeNameProvider{"storeNameProvider", [](Ref& ref) {
                                                journal->built(ref, "storeName");
                                                return ref.watch(storeProvider)->name;
                                              }};

const Provider<std::string> filterProvider{"filterProvider", [](Ref&) { return std::string("все"); }};
// Declares the filter as a dependency, so a scope that overrides the filter gets a list of its
// own.
const Provider<std::string> listProvider{"listProvider",
                                         [](Ref& ref) {
                                           journal->built(ref, "list");
                                           return "список: " + ref.watch(filterProvider);
                                         },
                                         {.dependencies = {&filterProvider}}};
// Watches the same filter as the list but does not declare it, so a child scope goes on using the
// root's instance, built from the root's filter.
const Provider<std::string> headerProvider{"headerProvider", [](Ref& ref) {
                                             journal->built(ref, "header");
                                             return "заголовок " + ref.watch(filterProvider);
                                           }};

TEST_F(ProvidersTest, RootValueOverridesStandInForUnimplementedProviders) {
  {
    ProviderContainer bare;
    EXPECT_THROW((void)bare.read(storeNameProvider), std::logic_error);
    std::string error;
    // Unlike read, listen does not throw when the build fails; the error goes to onError, here at
    // once because of fireImmediately.
    auto subscription = bare.listen(storeNameProvider, [](const std::string&) {},
                                    {.fireImmediately = true, .onError = [&](std::exception_ptr e) {
                                       error = describeError(e);
                                     }});
    EXPECT_EQ(error, "store is not initialised");
  }
  auto store = std::make_shared<Store>(Store{"основное"});
  // The same definitions as above now succeed, because the override takes the place of the
  // throwing build.
  ProviderContainer root({overrideValue(storeProvider, store)});
  EXPECT_EQ(root.read(storeNameProvider), "основное");
  drainMainLoop();
  EXPECT_TRUE(root.contains(storeProvider)) << "a fixed value is never disposed";
  EXPECT_EQ(root.read(storeProvider), store);
}

TEST_F(ProvidersTest, AChildScopeOverridesItsSubtreeOnly) {
  ProviderContainer root;
  auto rootList = root.listen(listProvider, [](const std::string&) {});
  {
    ProviderContainer child(root, {overrideWith(filterProvider, [](Ref&) { return std::string("ученик 7"); })});
    auto childList = child.listen(listProvider, [](const std::string&) {});
    auto childHeader = child.listen(headerProvider, [](const std::string&) {});
    EXPECT_EQ(child.read(filterProvider), "ученик 7");
    EXPECT_EQ(child.read(listProvider), "список: ученик 7") << "declared dependencies move it into the scope";
    EXPECT_EQ(root.read(listProvider), "список: все");
    EXPECT_EQ(child.read(headerProvider), "заголовок все") << "an undeclared provider stays shared with the root";
    // One build in the root and one in the child. The reads in between reuse them.
    EXPECT_EQ(log.builds["list"], 2);
    // The scope's own list is torn down with the scope.
  }
  // The child's list goes as the block ends, without an idle pass, while the root's keeps its
  // listener.
  EXPECT_EQ(log.disposals["list"], 1);
  EXPECT_TRUE(root.contains(listProvider));
  // The header lives in the root, so the end of the child only removes its listener there, and
  // disposal waits for an idle pass.
  drainMainLoop();
  EXPECT_FALSE(root.contains(headerProvider)) << "the scope's listener on a shared provider has ended";
  EXPECT_EQ(root.read(listProvider), "список: все");
}

class Pager : public Notifier<int> {
 public:
  explicit Pager(int pageSize) : pageSize_(pageSize) {}
  // The first state is one page, so the size passed to the constructor can be read from the state.
  int build(Ref&) override { return pageSize_; }
  void next() { setState(state() + pageSize_); }

 private:
  int pageSize_;
};
// The family's argument goes to the constructor, which gives each size a notifier of its own.
const NotifierProviderFamily<Pager, int> pagerFamily{"pagerFamily",
                                                     [](const int& size) { return std::make_unique<Pager>(size); }};

TEST_F(ProvidersTest, AChildScopeGetsAFreshNotifierOfItsOwn) {
  ProviderContainer root;
  auto rootPager = root.listen(pagerFamily(20), [](const int&) {});
  root.notifier(pagerFamily(20)).next();
  // The root's pager stands at 20 + 20 = 40 by now. The override keeps the key 20 but makes pages
  // of 50, so the child starts at 50 and its next page gives 100.
  ProviderContainer child(root, {overrideWith(pagerFamily(20), [] { return std::make_unique<Pager>(50); })});
  EXPECT_EQ(child.read(pagerFamily(20)), 50) << "a fresh one, not the root's";
  EXPECT_NE(&child.notifier(pagerFamily(20)), &root.notifier(pagerFamily(20)));
  child.notifier(pagerFamily(20)).next();
  EXPECT_EQ(child.read(pagerFamily(20)), 100);
  EXPECT_EQ(root.read(pagerFamily(20)), 40);
  EXPECT_EQ(root.read(pagerFamily(5)), 5) << "another member of the family";
}

TEST_F(ProvidersTest, AChildScopeFollowsChangesOfTheRoot) {
  ProviderContainer root;
  // The child does not override the counter, so this watch crosses into the root, and a change
  // made there rebuilds the child's value: 3 * 100 = 300, against 3 * 2 = 6 in the root.
  ProviderContainer child(root, {overrideWith(doubledProvider, [](Ref& ref) {
                                   return ref.watch(counterProvider) * 100;
                                 })});
  std::vector<int> seen;
  auto subscription = child.listen(doubledProvider, [&](const int& v) { seen.push_back(v); });
  root.notifier(counterProvider).set(3);
  EXPECT_EQ(seen, (std::vector<int>{300}));
  EXPECT_EQ(root.read(doubledProvider), 6);
}


// ------------------------------------------------ errors, listen, invalidate

const Provider<int> evenOnlyProvider{"evenOnlyProvider", [](Ref& ref) {
                                       // The watch has to come before the throw: it registers the
                                       // dependency that lets a failed build run again when the
                                       // counter changes.
                                       const int value = ref.watch(counterProvider);
                                       if (value % 2 != 0) throw std::invalid_argument("нечётное");
                                       return value;
                                     }};
const Provider<std::string> evenTextProvider{"evenTextProvider", [](Ref& ref) {
                                               return "чётное " + std::to_string(ref.watch(evenOnlyProvider));
                                             }};

TEST_F(ProvidersTest, AFailedBuildReachesWatchersAndTheyRecoverWithIt) {
  ProviderContainer container;
  std::vector<std::string> seen;
  auto subscription = container.listen(evenTextProvider, [&](const std::string& v) { seen.push_back(v); },
                                       {.onError = [&](std::exception_ptr e) { seen.push_back(describeError(e)); }});
  // The failure is not kept to evenOnlyProvider: watching a failed provider throws its error on,
  // so the text provider fails with the same message.
  container.notifier(counterProvider).set(1);
  EXPECT_THROW((void)container.read(evenTextProvider), std::invalid_argument);
  container.notifier(counterProvider).set(2);
  EXPECT_EQ(container.read(evenTextProvider), "чётное 2") << "the failed build still watched its source";
  EXPECT_EQ(seen, (std::vector<std::string>{"нечётное", "чётное 2"}));
}

int heard = 0;
const Provider<int> echoProvider{"echoProvider", [](Ref& ref) {
                                   journal->built(ref, "echo");
                                   // The listener belongs to this build's ref, not to a caller,
                                   // and a change calls it without rebuilding the provider.
                                   ref.listen(counterProvider, [](const int&) { ++heard; });
                                   return 0;
                                 }};

TEST_F(ProvidersTest, ABuildsListenEndsWithThatBuild) {
  // A file-level count, since the provider's lambda captures nothing. It has to be reset here.
  heard = 0;
  ProviderContainer container;
  auto subscription = container.listen(echoProvider, [](const int&) {});
  container.notifier(counterProvider).increment();
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(log.builds["echo"], 1) << "listening is no watching";
  container.invalidate(echoProvider);
  // Exactly one listener may hear this. Had the old build's survived the invalidation, heard would
  // go from 1 to 3.
  container.notifier(counterProvider).increment();
  EXPECT_EQ(heard, 2) << "the old build's listener is gone, the new one hears";
  subscription.cancel();
  drainMainLoop();
  container.notifier(counterProvider).increment();
  EXPECT_EQ(heard, 2);
}

TEST_F(ProvidersTest, InvalidatingAnUnwatchedProviderCleansUpNowAndBuildsOnTheNextRead) {
  ProviderContainer container;
  auto keep = container.listen(keptProvider, [](const int&) {});
  // Leaves kept built but without a listener. With one, an invalidation would rebuild at once
  // instead of waiting for a read.
  keep.cancel();
  drainMainLoop();
  ASSERT_EQ(log.builds["kept"], 1);
  container.invalidate(keptProvider);
  EXPECT_EQ(log.disposals["kept"], 1);
  EXPECT_EQ(log.builds["kept"], 1);
  EXPECT_EQ(container.read(keptProvider), 1);
  EXPECT_EQ(log.builds["kept"], 2);
}

// What belongs to one organization lives in a scope of its own: leaving the
// organization ends the scope, and with it even the providers kept alive.
const Provider<std::string> orgIdProvider{"orgIdProvider", [](Ref&) { return std::string(); }};
struct Database {
  std::string org;
  bool open = true;
};
// Shared ownership lets a test look at the open flag of a database after the scope that opened it
// has ended.
std::vector<std::shared_ptr<Database>>* opened = nullptr;
const FutureProvider<std::shared_ptr<Database>> databaseProvider{
    "databaseProvider",
    [](Ref& ref) {
      auto database = std::make_shared<Database>(Database{ref.watch(orgIdProvider)});
      opened->push_back(database);
      // Holding the shared pointer keeps the object until the clean-up has marked it closed.
      ref.onDispose([database] { database->open = false; });
      return Future<std::shared_ptr<Database>>::ready(database);
    },
    {.dependencies = {&orgIdProvider}}};
// Only the direct dependency is declared. The database declares the organization id in turn, so
// overriding the id moves the whole chain into the scope.
const Provider<std::string> settingsRepositoryProvider{
    "settingsRepositoryProvider",
    [](Ref& ref) {
      // The future was settled before it was returned, so the value is there in the same read and
      // the fallback text is not used.
      const auto database = ref.watch(databaseProvider);
      return database.hasValue() ? "настройки " + database.value()->org : std::string("нет базы");
    },
    {.keepAlive = true, .dependencies = {&databaseProvider}}};

TEST_F(ProvidersTest, AnOrganizationScopeTakesItsKeptProvidersAlong) {
  std::vector<std::shared_ptr<Database>> databases;
  opened = &databases;
  ProviderContainer root;
  {
    ProviderContainer organization(root, {overrideValue(orgIdProvider, std::string("A"))});
    EXPECT_EQ(organization.read(settingsRepositoryProvider), "настройки A");
    drainMainLoop();
    ASSERT_EQ(databases.size(), 1u);
    EXPECT_TRUE(databases[0]->open) << "kept open by the kept repository";
  }
  // The repository's keepAlive held the database through the drain, but it reaches no further than
  // the container the repository was built in.
  EXPECT_FALSE(databases[0]->open) << "closed when the organization is left";
  EXPECT_FALSE(root.contains(settingsRepositoryProvider));
  // The same definitions in a new scope open a second database, so nothing read here can come from
  // the first organization.
  ProviderContainer organization(root, {overrideValue(orgIdProvider, std::string("B"))});
  EXPECT_EQ(organization.read(settingsRepositoryProvider), "настройки B");
  EXPECT_EQ(root.read(settingsRepositoryProvider), "настройки ") << "the root has no organization";
  // Both containers are still alive at this point. Their clean-up uses the captured database and
  // not this pointer, so it may be cleared first.
  opened = nullptr;
}

}  // namespace
}  // namespace klemvora
