#include "gxapi/AsyncCallback.h"
#include "gxapi/RetriggerableTimer.h"
#include "gxapi/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;
using GxImp::Posix::CAsyncCallback;
using GxImp::Posix::CRetriggerableTimer;
using GxImp::Posix::CThread;

class ResultThread : public CThread {
public:
    explicit ResultThread(GXSTATUS result) : m_result(result) {}
    ~ResultThread() override { Join(); }
    std::atomic<int> runs{0};

protected:
    GXSTATUS Run() override {
        ++runs;
        return m_result;
    }

private:
    GXSTATUS m_result;
};

TEST(GxThread, JoinReportsTheRunStatus) {
    ResultThread thread(0xE1000013);
    GXSTATUS exitCode = 0;
    EXPECT_EQ(thread.Join(&exitCode), 0u);  // never started: at once
    EXPECT_EQ(exitCode, 0u);
    ASSERT_EQ(thread.Create(), 0u);
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_EQ(thread.Create(), GX_E_INTERNAL);
    EXPECT_EQ(thread.Join(&exitCode), 0u);
    EXPECT_EQ(exitCode, 0xE1000013u);
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(thread.runs, 1);
}

class Latch {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
};

class Delivery : public CAsyncCallback {
public:
    Latch delivered;
    std::atomic<int> calls{0};
    std::thread::id thread;

protected:
    void Deliver() override {
        thread = std::this_thread::get_id();
        ++calls;
        delivered.Open();
    }
};

TEST(GxThread, AsyncCallbackDeliversOnceOnAnotherThread) {
    Delivery delivery;
    ASSERT_EQ(delivery.Queue(), 0u);
    ASSERT_TRUE(delivery.delivered.WaitFor(5s));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(delivery.calls, 1);
    EXPECT_NE(delivery.thread, std::this_thread::get_id());
}

// Counts expirations; optionally blocks inside the routine or stops itself.
class CountingTimer : public CRetriggerableTimer {
public:
    CountingTimer() : CRetriggerableTimer(0) {}
    ~CountingTimer() override { StopAndJoin(); }
    std::atomic<int> fired{0};
    std::atomic<bool> stopFromInside{false};
    std::mutex* lockInRoutine = nullptr;

protected:
    void TimeoutRoutine() override {
        if (lockInRoutine) {
            std::lock_guard<std::mutex> lock(*lockInRoutine);
        }
        ++fired;
        if (stopFromInside) Stop();
    }
};

TEST(GxTimer, FiresOncePerQuietPeriod) {
    CountingTimer timer;
    EXPECT_FALSE(timer.IsStarted());
    ASSERT_EQ(timer.Create(50), 0u);
    EXPECT_EQ(timer.Create(50), GX_E_INTERNAL);
    std::this_thread::sleep_for(530ms);
    timer.Stop();
    timer.Join();
    EXPECT_GE(timer.fired, 2);   // about 10 on an idle machine
    EXPECT_LE(timer.fired, 11);  // never more than one per period
    const int after = timer.fired;
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(timer.fired, after);
}

TEST(GxTimer, RetriggerPostponesTheRoutine) {
    CountingTimer timer;
    ASSERT_EQ(timer.Create(1000), 0u);
    for (int i = 0; i < 30; ++i)  // 1.5 s in all, never 1 s without a retrigger
    {
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(timer.Retrigger(1000), 0u);
    }
    EXPECT_EQ(timer.fired, 0);
    EXPECT_EQ(timer.GetPeriod(), 1000);
    timer.Retrigger(30);
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(timer.fired, 1);
}

TEST(GxTimer, StopFromInsideEndsTheLoopAfterTheRoutine) {
    CountingTimer timer;
    timer.stopFromInside = true;
    ASSERT_EQ(timer.Create(20), 0u);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(timer.fired, 1);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(timer.Join(), 0u);
}

TEST(GxTimer, StopNeverWaitsForARoutineThatWaitsForTheStopper) {
    // The stopping thread holds the lock the routine needs: Stop must return
    // without waiting, and the routine finishes once the lock is free.
    std::mutex ownerLock;
    CountingTimer timer;
    timer.lockInRoutine = &ownerLock;
    {
        std::lock_guard<std::mutex> hold(ownerLock);
        ASSERT_EQ(timer.Create(10), 0u);
        std::this_thread::sleep_for(60ms);  // the routine is now blocked on ownerLock
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(timer.Stop(), 0u);
        EXPECT_EQ(timer.Retrigger(10), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    }
    EXPECT_EQ(timer.Join(), 0u);
    EXPECT_EQ(timer.fired, 1);
}
}  // namespace
