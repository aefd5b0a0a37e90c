// Observer lists used from several threads at once: walks, additions and removals.
#include <observable/subject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Notifying threads walk the list while others subscribe and unsubscribe; a permanent
// observer sees every notification, and nothing is freed under a walk.
TEST(SubjectThreads, ConcurrentNotifySubscribeUnsubscribe) {
    observable::subject<void(int)> s;
    std::atomic<long> permanentCalls{0};
    auto permanent = s.subscribe([&](int) { ++permanentCalls; });
    constexpr int kNotifiers = 3;
    constexpr int kChurners = 3;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kNotifiers; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) s.notify(i);
        });
    }
    for (int t = 0; t < kChurners; ++t) {
        threads.emplace_back([&] {
            // Owned by the observer: a walk may still be calling it after unsubscribe returns.
            auto local = std::make_shared<std::atomic<int>>(0);
            for (int i = 0; i < kRounds; ++i) {
                auto sub = s.subscribe([local](int) { ++*local; });
                if (i % 2 == 0) sub.unsubscribe();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(static_cast<long>(kNotifiers) * kRounds, permanentCalls.load());
    permanent.unsubscribe();
    EXPECT_TRUE(s.empty());
}

}  // namespace
