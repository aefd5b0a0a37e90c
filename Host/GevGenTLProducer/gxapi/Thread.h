#pragma once
// Joinable worker thread running Run(); must be joined before destruction.

#include "GxTypes.h"

#include <pthread.h>

namespace GxImp {
namespace Posix {
class CThread {
public:
    CThread() = default;
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    GXSTATUS Create();
    // Waits for the thread (the time-out is not used) and forgets it. A thread
    // never started gives 0; joining from the thread itself is refused.
    GXSTATUS Join(GXSTATUS* pExitCode = nullptr, uint32_t Timeout_ms = 0xFFFFFFFFu);
    bool IsStarted() const { return m_started; }
    pthread_t GetHandle() const { return m_thread; }

    // Real-time priority of the started thread (0: plain scheduling). A
    // refusal (no CAP_SYS_NICE, a priority outside the permitted range) is
    // traced and returned; callers go on at their current priority.
    GXSTATUS SetRealtimePriority(int priority);
    // The priority at the given percentage of the range this process may use.
    static int RealtimePriorityFromPercent(int percent);

protected:
    virtual GXSTATUS Run() = 0;

private:
    static void* Start(void* self);

    pthread_t m_thread{};
    bool m_started = false;
};
}  // namespace Posix
}  // namespace GxImp
