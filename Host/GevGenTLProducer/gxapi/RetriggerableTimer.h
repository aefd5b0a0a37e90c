#pragma once
// Periodic timer whose period restarts on every retrigger: TimeoutRoutine runs
// once per quiet period on the timer's own thread.
//
// TimeoutRoutine runs without the timer's mutex, and Stop only sets a flag and
// wakes the thread, so the routine may take its owner's locks while another
// thread holding those locks stops the timer. A derived class must call
// StopAndJoin in its own destructor (the routine is virtual).

#include "GxTypes.h"
#include "Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace GxImp {
namespace Posix {
class CRetriggerableTimer {
public:
    explicit CRetriggerableTimer(int32_t threadPriority);
    virtual ~CRetriggerableTimer();
    CRetriggerableTimer(const CRetriggerableTimer&) = delete;
    CRetriggerableTimer& operator=(const CRetriggerableTimer&) = delete;

    GXSTATUS Create(uint32_t Period_ms);
    GXSTATUS Retrigger(uint32_t Period_ms);
    // Never waits; from inside TimeoutRoutine the loop ends when it returns.
    GXSTATUS Stop();
    GXSTATUS Join();
    bool IsStarted() const { return m_Thread.IsStarted(); }
    bool IsRunning() const { return m_Running.load(); }
    int32_t GetPeriod();

protected:
    virtual void TimeoutRoutine() = 0;
    void StopAndJoin();

private:
    class CTimerThread : public CThread {
    public:
        explicit CTimerThread(CRetriggerableTimer& timer) : m_timer(timer) {}

    protected:
        GXSTATUS Run() override { return m_timer.Loop(); }

    private:
        CRetriggerableTimer& m_timer;
    };

    GXSTATUS Loop();

    std::atomic<bool> m_Running;
    int32_t m_Period_ms;
    const int32_t m_ThreadPriority;
    uint64_t m_Generation;  // bumped by every retrigger and stop
    std::condition_variable m_cond;
    std::mutex m_mutex;
    CTimerThread m_Thread;
};
}  // namespace Posix
}  // namespace GxImp
