/*
 * Tests the notification rules of Observable and Signal. set and assignment notify only when the
 * value really changes, and a Subscription token unsubscribes when it is destroyed or reset and
 * may outlive its observable. A change made during a notification is announced only after the
 * current round, in the order the changes were made. Observers may drop themselves or others
 * mid-round, and an observer added mid-round hears only later changes.
 */
#include "platform/Observable.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Observable, NotifiesRealChangesOnly) {
  Observable<double> exposure(1.0);
  std::vector<double> seen;
  auto subscription = exposure.subscribe([&](const double& value) { seen.push_back(value); });
  // Setting the value it already holds, 1.0, is no change and calls nobody; the same goes for
  // assigning 2.0 right after set(2.0).
  exposure.set(1.0);
  exposure.set(2.0);
  exposure = 2.0;
  exposure = 0.5;
  EXPECT_EQ(seen, (std::vector<double>{2.0, 0.5}));
  EXPECT_EQ(exposure.get(), 0.5);
}

TEST(Observable, DestroyingTheTokenUnsubscribesAndOutlivingTheObservableIsHarmless) {
  int calls = 0;
  // Declared outside both scopes, so the token outlives the observable it subscribes to.
  Subscription kept;
  {
    Observable<int> value;
    {
      auto scoped = value.subscribe([&](const int&) { ++calls; });
      value = 1;
    }
    value = 2;
    kept = value.subscribe([&](const int&) { ++calls; });
  }
  // Only value = 1 was heard: the scoped token was gone by value = 2, and kept subscribed after
  // that.
  EXPECT_EQ(calls, 1);
  kept.reset();  // the observable is gone already
  EXPECT_FALSE(kept.active());
}

// A binding that clamps: the observer sets the property again from inside the notification.
// Every observer must end up told the final value, and in the order the values were set.
TEST(Observable, SetInsideANotificationIsAnnouncedAfterTheRoundInOrder) {
  Observable<int> gamma(0);
  std::vector<int> first, second;
  auto clamp = gamma.subscribe([&](const int& value) {
    first.push_back(value);
    if (value > 10) gamma = 10;
  });
  auto watcher = gamma.subscribe([&](const int& value) { second.push_back(value); });
  // Trace: 25 reaches both observers; clamp sets 10 during that round, and 10 is announced in a
  // second round, so both lists read 25 then 10.
  gamma = 25;
  EXPECT_EQ(gamma.get(), 10);
  EXPECT_EQ(first, (std::vector<int>{25, 10}));
  EXPECT_EQ(second, (std::vector<int>{25, 10}));
}

TEST(Observable, ObserversMayUnsubscribeThemselvesOrOthersDuringNotification) {
  Observable<std::string> name;
  std::vector<std::string> calls;
  std::optional<Subscription> a, b, c;
  a = name.subscribe([&](const std::string&) {
    calls.push_back("a");
    a.reset();  // drops itself while running
  });
  b = name.subscribe([&](const std::string&) {
    calls.push_back("b");
    c.reset();  // drops an observer that has not run yet this round
  });
  c = name.subscribe([&](const std::string&) { calls.push_back("c"); });
  name = "first";
  name = "second";
  // Round one: a runs and drops itself, b runs and drops c before its turn. Round two: only b is
  // left.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "b"}));
}

TEST(Observable, AnObserverAddedDuringNotificationHearsOnlyLaterChanges) {
  Observable<int> value;
  std::vector<int> late;
  std::optional<Subscription> lateSubscription;
  auto adder = value.subscribe([&](const int&) {
    // The guard subscribes once; the new observer is not called for value 1, the change being
    // announced.
    if (!lateSubscription) lateSubscription = value.subscribe([&](const int& v) { late.push_back(v); });
  });
  value = 1;
  value = 2;
  EXPECT_EQ(late, (std::vector<int>{2}));
}

TEST(Signal, EmitsToEveryObserverInSubscriptionOrder) {
  Signal<const std::string&> changed;
  std::vector<std::string> heard;
  auto one = changed.subscribe([&](const std::string& key) { heard.push_back("1:" + key); });
  auto two = changed.subscribe([&](const std::string& key) { heard.push_back("2:" + key); });
  changed.emit("Antialias");
  EXPECT_EQ(heard, (std::vector<std::string>{"1:Antialias", "2:Antialias"}));
  EXPECT_EQ(changed.observerCount(), 2u);
}

}  // namespace
}  // namespace platform
