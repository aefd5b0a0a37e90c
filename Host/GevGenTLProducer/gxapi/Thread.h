#pragma once
// Joinable worker thread running Run(); must be joined before destruction.

#include "GxTypes.h"

#include <pthread.h>

namespace GxImp
{
namespace Posix
{
class CThread
{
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

protected:
    virtual GXSTATUS Run() = 0;

private:
    static void* Start(void* self);

    pthread_t m_thread{};
    bool m_started = false;
};
} // namespace Posix
} // namespace GxImp
