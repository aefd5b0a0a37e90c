#include "RetriggerableTimer.h"

#include "GxTrace.h"

#include <chrono>

namespace GxImp {
namespace Posix {
CRetriggerableTimer::CRetriggerableTimer(int32_t threadPriority)
    : m_Running(true), m_Period_ms(-1), m_ThreadPriority(threadPriority), m_Generation(0), m_Thread(*this) {}

CRetriggerableTimer::~CRetriggerableTimer() { StopAndJoin(); }

void CRetriggerableTimer::StopAndJoin() {
    Stop();
    Join();
}

GXSTATUS CRetriggerableTimer::Create(uint32_t Period_ms) {
    if (m_Thread.IsStarted()) return GX_E_INTERNAL;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Period_ms = static_cast<int32_t>(Period_ms);
    }
    const GXSTATUS status = m_Thread.Create();
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to creating timer thread. Status = 0x%08X", status);
        return status;
    }
    // A refused priority is traced by the thread and the timer runs at its current one.
    if (m_ThreadPriority != 0) m_Thread.SetRealtimePriority(m_ThreadPriority);
    return status;
}

GXSTATUS CRetriggerableTimer::Retrigger(uint32_t Period_ms) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Period_ms = static_cast<int32_t>(Period_ms);
        ++m_Generation;
    }
    m_cond.notify_all();
    return GX_STATUS_SUCCESS;
}

GXSTATUS CRetriggerableTimer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_Running = false;
        ++m_Generation;
    }
    m_cond.notify_all();
    return GX_STATUS_SUCCESS;
}

GXSTATUS CRetriggerableTimer::Join() {
    const GXSTATUS status = m_Thread.Join();
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to join with timer thread. Status = 0x%08X", status);
    return status;
}

int32_t CRetriggerableTimer::GetPeriod() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_Period_ms;
}

GXSTATUS CRetriggerableTimer::Loop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_Running) {
        const uint64_t generation = m_Generation;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_Period_ms < 0 ? 0 : m_Period_ms);
        const bool signalled = m_cond.wait_until(lock, deadline, [&] { return m_Generation != generation; });
        if (signalled || !m_Running) continue;  // a retrigger or stop: the next period counts from now
        lock.unlock();
        TimeoutRoutine();
        lock.lock();
    }
    return GX_STATUS_SUCCESS;
}
}  // namespace Posix
}  // namespace GxImp
