// The observer library: subjects, subscriptions and values.
#include <observable/subject.h>
#include <observable/value.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Subject, NotifiesInSubscriptionOrderUntilUnsubscribed) {
    observable::subject<void(int)> s;
    EXPECT_TRUE(s.empty());
    std::vector<std::string> calls;
    auto a = s.subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); });
    auto b = s.subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
    auto c = s.subscribe([&](int v) { calls.push_back("c" + std::to_string(v)); });
    EXPECT_FALSE(s.empty());
    s.notify(1);
    b.unsubscribe();
    s.notify(2);
    { auto gone = std::move(c); }
    s.notify(3);
    EXPECT_EQ((std::vector<std::string>{"a1", "b1", "c1", "a2", "c2", "a3"}), calls);
    a.unsubscribe();
    EXPECT_TRUE(s.empty());
}

// An observer may remove itself while the subject walks its list; the node is freed only
// after the walk (checked by the address sanitizer).
TEST(Subject, ObserverRemovesItselfDuringNotify) {
    observable::subject<void()> s;
    int calls = 0;
    observable::unique_subscription self;
    self = s.subscribe([&] {
        ++calls;
        self.unsubscribe();
    });
    auto other = s.subscribe([&] { ++calls; });
    s.notify();
    s.notify();
    EXPECT_EQ(3, calls);
}

TEST(Subject, ThrowingObserverEndsTheWalkAndLeavesTheListUsable) {
    observable::subject<void()> s;
    int after = 0;
    auto thrower = s.subscribe([] { throw 1; });
    auto counter = s.subscribe([&] { ++after; });
    EXPECT_THROW(s.notify(), int);
    EXPECT_EQ(0, after);
    thrower.unsubscribe();
    s.notify();
    EXPECT_EQ(1, after);
}

TEST(Subject, SubscriptionOutlivingTheSubject) {
    observable::unique_subscription sub;
    {
        observable::subject<void()> s;
        sub = s.subscribe([] {});
    }
    sub.unsubscribe();
    SUCCEED();
}

TEST(Value, NotifiesOnlyOnChange) {
    observable::value<std::vector<unsigned char>> v(std::vector<unsigned char>{1, 2});
    int voidCalls = 0;
    std::vector<std::vector<unsigned char>> seen;
    auto a = v.subscribe([&] { ++voidCalls; });
    auto b = v.subscribe([&](const std::vector<unsigned char>& x) { seen.push_back(x); });
    v.set({1, 2});
    v.set({1, 3});
    v.set({1, 3});
    v.set({1, 3, 0});
    EXPECT_EQ(2, voidCalls);
    EXPECT_EQ((std::vector<std::vector<unsigned char>>{{1, 3}, {1, 3, 0}}), seen);
    EXPECT_EQ((std::vector<unsigned char>{1, 3, 0}), v.get());
}

TEST(Value, DestroyedIsNotified) {
    bool destroyed = false;
    observable::unique_subscription sub;
    {
        observable::value<int> v(1);
        sub = v.destroyed.subscribe([&] { destroyed = true; });
        sub.release();
    }
    EXPECT_TRUE(destroyed);
}

class Updater : public observable::value_updater<int> {
public:
    void set_value_notifier(const std::function<void(const int&)>& notifier) override { m_notifier = notifier; }
    int get() const override { return 10; }
    void push(int v) { m_notifier(v); }

private:
    std::function<void(const int&)> m_notifier;
};

TEST(Value, UpdaterMakesItReadOnly) {
    auto updater = std::make_unique<Updater>();
    Updater* raw = updater.get();
    observable::value<int> v(std::move(updater));
    EXPECT_EQ(10, v.get());
    std::vector<int> seen;
    auto sub = v.subscribe([&](const int& x) { seen.push_back(x); });
    raw->push(11);
    raw->push(11);
    EXPECT_EQ(std::vector<int>{11}, seen);
    try {
        v.set(12);
        FAIL() << "set on a value with an updater";
    } catch (const observable::readonly_value& e) {
        EXPECT_STREQ("Can't set a value that has an associated updater. These values are readonly.", e.what());
    }
    EXPECT_EQ(11, v.get());
}

}  // namespace
