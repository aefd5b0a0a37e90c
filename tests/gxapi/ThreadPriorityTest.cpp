// Real-time priorities. The privileged cases need CAP_SYS_NICE (CI runs as
// root); the unprivileged ones run through setpriv as nobody (see
// CMakeLists.txt), which sets GX_EXPECT_UNPRIVILEGED.
#include "ThreadPriority.h"
#include "gxapi/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>

namespace {
// CAP_SYS_NICE read from /proc, independently of the code under test.
bool HasSysNice() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> 23) & 1;
    return false;
}

bool ExpectUnprivileged() {
    const char* value = std::getenv("GX_EXPECT_UNPRIVILEGED");
    return value && std::string(value) == "1";
}

class Sleeper : public GxImp::Posix::CThread {
public:
    ~Sleeper() override {
        stop = true;
        Join();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> loops{0};

protected:
    GXSTATUS Run() override {
        while (!stop) {
            ++loops;
            sched_yield();
        }
        return 0;
    }
};

int Policy(pthread_t thread) {
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(thread, &policy, &param);
    return policy;
}

TEST(ThreadPriority, RangeFollowsTheCapability) {
    int min = -1;
    int max = -1;
    ASSERT_EQ(PlatformHelper::GetRTThreadPriorityCapabilities(&min, &max), 0);
    EXPECT_EQ(min, 0);  // SCHED_RR's minimum of 1 is reported as 0
    if (HasSysNice()) {
        EXPECT_EQ(max, sched_get_priority_max(SCHED_RR));
    } else {
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
        EXPECT_EQ(max, std::min<int>(int(limit.rlim_cur), sched_get_priority_max(SCHED_RR)));
    }
    EXPECT_EQ(PlatformHelper::GetRTThreadPriorityCapabilities(nullptr, &max), EINVAL);
}

TEST(ThreadPriority, ZeroMeansPlainScheduling) {
    Sleeper thread;
    ASSERT_EQ(thread.Create(), 0u);
    EXPECT_EQ(PlatformHelper::SetRTThreadPriority(thread.GetHandle(), 0), 0);
    EXPECT_EQ(Policy(thread.GetHandle()), SCHED_OTHER);
    int priority = -1;
    EXPECT_EQ(PlatformHelper::GetRTThreadPriority(thread.GetHandle(), &priority), 0);
    EXPECT_EQ(priority, 0);
    EXPECT_EQ(PlatformHelper::SetRTThreadPriority(thread.GetHandle(), 100), EINVAL);
    EXPECT_EQ(PlatformHelper::SetRTThreadPriority(thread.GetHandle(), -1), EINVAL);
}

TEST(ThreadPriority, PrivilegedThreadGetsRoundRobin) {
    if (!HasSysNice()) GTEST_SKIP() << "needs CAP_SYS_NICE";
    Sleeper thread;
    ASSERT_EQ(thread.Create(), 0u);
    const int priority = GxImp::Posix::CThread::RealtimePriorityFromPercent(70);
    EXPECT_EQ(priority, sched_get_priority_max(SCHED_RR) * 70 / 100);
    EXPECT_EQ(thread.SetRealtimePriority(priority), 0u);
    EXPECT_EQ(Policy(thread.GetHandle()), SCHED_RR);
    int current = -1;
    EXPECT_EQ(PlatformHelper::GetRTThreadPriority(thread.GetHandle(), &current), 0);
    EXPECT_EQ(current, priority);
    EXPECT_EQ(thread.SetRealtimePriority(0), 0u);
    EXPECT_EQ(Policy(thread.GetHandle()), SCHED_OTHER);
}

TEST(ThreadPriorityUnprivileged, RefusalIsTracedAndNotFatal) {
    if (!ExpectUnprivileged()) GTEST_SKIP() << "runs through setpriv (ctest -R thread_priority_unprivileged)";
    ASSERT_FALSE(HasSysNice()) << "setpriv should have dropped CAP_SYS_NICE";
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &limit), 0);
    ASSERT_EQ(limit.rlim_cur, 0u);
    int min = -1;
    int max = -1;
    ASSERT_EQ(PlatformHelper::GetRTThreadPriorityCapabilities(&min, &max), 0);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);

    Sleeper thread;
    ASSERT_EQ(thread.Create(), 0u);
    EXPECT_EQ(GxImp::Posix::CThread::RealtimePriorityFromPercent(70), 0);
    EXPECT_EQ(thread.SetRealtimePriority(0), 0u);
    testing::internal::CaptureStderr();
    EXPECT_EQ(thread.SetRealtimePriority(50), 0xE1020000u + EINVAL);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("Failed to set real-time priority 50"), std::string::npos) << trace;
    EXPECT_EQ(Policy(thread.GetHandle()), SCHED_OTHER);
    const int before = thread.loops;
    while (thread.loops == before) sched_yield();  // the thread keeps running at its old priority
}
}  // namespace
