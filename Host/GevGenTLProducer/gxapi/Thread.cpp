#include "Thread.h"

#include "GxStatus.h"
#include "GxTrace.h"
#include "ThreadPriority.h"

#include <cstdint>
#include <cstdio>

namespace GxImp {
namespace Posix {
CThread::~CThread() {
    if (m_started) std::printf("Soft assertion failed: thread destroyed without join\n");
}

void* CThread::Start(void* self) {
    const GXSTATUS status = static_cast<CThread*>(self)->Run();
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Thread run failed. Status = 0x%08X.", status);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(status));
}

GXSTATUS CThread::Create() {
    if (m_started) return GX_E_INTERNAL;
    if (pthread_create(&m_thread, nullptr, &CThread::Start, this) != 0) return GX_E_INTERNAL;
    m_started = true;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CThread::Join(GXSTATUS* pExitCode, uint32_t /*Timeout_ms*/) {
    if (!m_started) return GX_STATUS_SUCCESS;
    if (pthread_equal(m_thread, pthread_self())) return GX_E_INTERNAL;
    void* result = nullptr;
    if (pthread_join(m_thread, &result) != 0) return GX_E_INTERNAL;
    m_started = false;
    m_thread = pthread_t{};
    if (pExitCode) *pExitCode = static_cast<GXSTATUS>(reinterpret_cast<uintptr_t>(result));
    return GX_STATUS_SUCCESS;
}
GXSTATUS CThread::SetRealtimePriority(int priority) {
    if (!m_started) return GX_E_INVALID_PARAMETER;
    const int rc = PlatformHelper::SetRTThreadPriority(m_thread, priority);
    if (rc != 0) {
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Failed to set real-time priority %d, error %d: %s", priority, rc,
                 GxDecodeErrnoError(static_cast<GX_ERRNO_ERROR>(rc)));
        return GxStatusFromErrno(static_cast<GX_ERRNO_ERROR>(rc));
    }
    return GX_STATUS_SUCCESS;
}

int CThread::RealtimePriorityFromPercent(int percent) {
    int min = 0;
    int max = 0;
    if (PlatformHelper::GetRTThreadPriorityCapabilities(&min, &max) != 0) return 0;
    return min + (max - min) * percent / 100;
}
}  // namespace Posix
}  // namespace GxImp
