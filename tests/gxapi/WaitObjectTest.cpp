#include "WaitObject.h"
#include "MonotonicClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

int PendingBytes(WaitObject_t object) {
    int n = 0;
    char byte;
    while (read(object->m_fd[0], &byte, 1) == 1) ++n;
    return n;
}

struct WaitObjectGuard {
    explicit WaitObjectGuard(WaitObject_t o) : object(o) {}
    ~WaitObjectGuard() { CloseWaitObject(object); }
    WaitObject_t object;
};
}  // namespace

TEST(WaitObject, CreateHonoursInitialStateAndNonBlockingReadEnd) {
    for (int initially : {0, 1}) {
        WaitObjectGuard g(CreateWaitObject(initially));
        ASSERT_NE(g.object, nullptr);
        EXPECT_EQ(WaitObjectIsSignalled(g.object) != 0, initially != 0);
        EXPECT_NE(fcntl(g.object->m_fd[0], F_GETFL) & O_NONBLOCK, 0);
        EXPECT_EQ(fcntl(g.object->m_fd[1], F_GETFL) & O_NONBLOCK, 0);
    }
}

TEST(WaitObject, SignalKeepsAtMostOneBytePending) {
    WaitObjectGuard g(CreateWaitObject(0));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SignalWaitObject(g.object), 0);
    EXPECT_EQ(PendingBytes(g.object), 1);
}

TEST(WaitObject, ResetClearsAndEmptyResetIsNotAnError) {
    WaitObjectGuard g(CreateWaitObject(1));
    EXPECT_EQ(ResetWaitObject(g.object), 0);
    EXPECT_FALSE(WaitObjectIsSignalled(g.object));
    EXPECT_EQ(ResetWaitObject(g.object), 0);
    EXPECT_FALSE(WaitObjectIsSignalled(g.object));
}

TEST(WaitObject, NullObjectIsRejectedWithEinval) {
    errno = 0;
    EXPECT_EQ(SignalWaitObject(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(ResetWaitObject(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(DuplicateWaitObject(nullptr), nullptr);
    CloseWaitObject(nullptr);
}

TEST(WaitObject, ValidityHelpers) {
    WaitObject_t object = CreateWaitObject(0);
    EXPECT_TRUE(IsValidWaitObject(object));
    CloseWaitObject(object);
    InitWaitObjectData(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_FALSE(IsValidWaitObject(object));
}

TEST(WaitObject, DuplicateSharesStateAndOutlivesSource) {
    WaitObject_t source = CreateWaitObject(0);
    WaitObjectGuard copy(DuplicateWaitObject(source));
    ASSERT_NE(copy.object, nullptr);
    EXPECT_NE(copy.object->m_fd[0], source->m_fd[0]);
    EXPECT_EQ(SignalWaitObject(source), 0);
    EXPECT_TRUE(WaitObjectIsSignalled(copy.object));
    CloseWaitObject(source);
    EXPECT_EQ(ResetWaitObject(copy.object), 0);
    EXPECT_FALSE(WaitObjectIsSignalled(copy.object));
    EXPECT_EQ(SignalWaitObject(copy.object), 0);
    EXPECT_TRUE(WaitObjectIsSignalled(copy.object));
}

TEST(WaitObject, DuplicateKeepsMissingEnds) {
    WaitObjectPosix_t halfOpen{{-1, -1}};
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    halfOpen.m_fd[0] = fds[0];
    WaitObject_t copy = DuplicateWaitObject(&halfOpen);
    ASSERT_NE(copy, nullptr);
    EXPECT_GE(copy->m_fd[0], 0);
    EXPECT_EQ(copy->m_fd[1], -1);
    CloseWaitObject(copy);
    close(fds[0]);
    close(fds[1]);
}

TEST(WaitObject, WaitsObserveWithoutConsuming) {
    WaitObjectGuard g(CreateWaitObject(1));
    EXPECT_EQ(WaitExWaitObject(g.object, 0), 0);
    EXPECT_EQ(WaitExWaitObjectWithTimeout(g.object, 0, 0), 0);
    EXPECT_TRUE(WaitObjectIsSignalled(g.object, 10));
    EXPECT_EQ(PendingBytes(g.object), 1);
}

TEST(WaitObject, TimeoutGivesEtime) {
    WaitObjectGuard g(CreateWaitObject(0));
    errno = 0;
    auto start = Clock::now();
    EXPECT_EQ(WaitExWaitObjectWithTimeout(g.object, 0, 0), -1);
    EXPECT_EQ(errno, ETIME);
    EXPECT_LT(ElapsedMs(start), 1000);  // a zero timeout never waits

    errno = 0;
    start = Clock::now();
    EXPECT_EQ(WaitExWaitObjectWithTimeout(g.object, 60, 0), -1);
    EXPECT_EQ(errno, ETIME);
    EXPECT_GE(ElapsedMs(start), 55);
    EXPECT_FALSE(WaitObjectIsSignalled(g.object, 20));
}

TEST(WaitObject, MultipleReportsLowestSetIndex) {
    WaitObjectGuard a(CreateWaitObject(0)), b(CreateWaitObject(1)), c(CreateWaitObject(1));
    const WaitObject_t objects[] = {a.object, nullptr, b.object, c.object};
    size_t index = 99;
    EXPECT_EQ(WaitExWaitMultipleObjectsWithTimeout(4, objects, 0, 0, 0, &index), 0);
    EXPECT_EQ(index, 2u);
    SignalWaitObject(a.object);
    EXPECT_EQ(WaitExWaitMultipleObjects(4, objects, 0, 0, &index), 0);
    EXPECT_EQ(index, 0u);
    ResetWaitObject(a.object);
    ResetWaitObject(b.object);
    ResetWaitObject(c.object);
    errno = 0;
    EXPECT_EQ(WaitExWaitMultipleObjectsWithTimeout(4, objects, 20, 0, 0, &index), -1);
    EXPECT_EQ(errno, ETIME);
    EXPECT_EQ(WaitExWaitMultipleObjectsWithTimeout(0, objects, 0, 0, 0, &index), -1);
}

TEST(WaitObjectThreads, SignalFromAnotherThreadWakesInfiniteWait) {
    WaitObjectGuard g(CreateWaitObject(0));
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SignalWaitObject(g.object);
    });
    EXPECT_EQ(WaitExWaitObject(g.object, 0), 0);
    setter.join();
    EXPECT_TRUE(WaitObjectIsSignalled(g.object));
}

TEST(WaitObjectThreads, ConcurrentSettersNeverFillThePipe) {
    WaitObjectGuard g(CreateWaitObject(0));
    std::atomic<bool> go{false};
    std::vector<std::thread> setters;
    for (int t = 0; t < 4; ++t)
        setters.emplace_back([&] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < 20000; ++i) SignalWaitObject(g.object);
        });
    go = true;
    for (auto& t : setters) t.join();
    const int pending = PendingBytes(g.object);
    EXPECT_GE(pending, 1);
    EXPECT_LE(pending, 4);  // at most one per racing setter, never a pipe-full
}

namespace {
void NoopHandler(int) {}
}  // namespace

TEST(WaitObjectThreads, SignalsDoNotRestartTheFullTimeout) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = NoopHandler;  // no SA_RESTART: poll sees EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    WaitObjectGuard g(CreateWaitObject(0));
    std::atomic<bool> done{false};
    const pthread_t waiter = pthread_self();
    std::thread interrupter([&] {
        const auto stopAt = Clock::now() + std::chrono::seconds(3);
        while (!done && Clock::now() < stopAt) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const auto start = Clock::now();
    errno = 0;
    const int rc = WaitExWaitObjectWithTimeout(g.object, 200, 0);
    const int err = errno;
    const long elapsed = ElapsedMs(start);
    done = true;
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(rc, -1);
    EXPECT_EQ(err, ETIME);
    EXPECT_GE(elapsed, 190);
    EXPECT_LT(elapsed, 2000);
}

TEST(WaitObject, TimeLeftIsAPollTimeoutThatNeverWaitsForEver) {
    const uint64_t now = 1000;
    const struct {
        uint64_t left;
        int expected;
    } cases[] = {
        {0, 0},
        {1, 1},
        {0x7FFFFFFFull, INT_MAX},
        {0x80000000ull, INT_MAX},          // would be negative as an int: poll without limit
        {0x80000000ull + 60000, INT_MAX},  // the longest finite timeouts are cut into slices
        {0xFFFFFFFEull, INT_MAX},
        {0x100000000ull, INT_MAX},  // would wrap to 0: an immediate time-out
        {0x100000000ull + 5, INT_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlatformHelper::PollTimeoutMs(now + c.left, now), c.expected) << "left " << c.left;
    EXPECT_EQ(PlatformHelper::PollTimeoutMs(now, now + 5), 0) << "a deadline in the past";
}

// Timeouts of 2^31 ms and more: the wait neither ends at once nor ignores the object.
TEST(WaitObjectThreads, LongFiniteTimeoutsWaitForTheObject) {
    for (const uint32_t timeout : {0x80000000u, 0x80000000u + 1234u, 0xFFFFFFFEu}) {
        WaitObjectGuard a(CreateWaitObject(0)), b(CreateWaitObject(0));
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SignalWaitObject(b.object);
        });
        const WaitObject_t objects[] = {a.object, b.object};
        size_t index = 99;
        const auto start = Clock::now();
        errno = 0;
        EXPECT_EQ(WaitExWaitMultipleObjectsWithTimeout(2, objects, timeout, 0, 0, &index), 0) << timeout;
        EXPECT_EQ(index, 1u);
        EXPECT_GE(ElapsedMs(start), 40) << "timeout " << timeout << " must not end the wait at once";
        setter.join();
        ResetWaitObject(b.object);

        std::thread setter2([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            SignalWaitObject(a.object);
        });
        const auto start2 = Clock::now();
        EXPECT_TRUE(WaitObjectIsSignalled(a.object, timeout));
        EXPECT_GE(ElapsedMs(start2), 40);
        setter2.join();
    }
}
