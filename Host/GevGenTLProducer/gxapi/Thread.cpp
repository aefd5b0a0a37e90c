#include "Thread.h"

#include "GxTrace.h"

#include <cstdint>
#include <cstdio>

namespace GxImp
{
namespace Posix
{
CThread::~CThread()
{
    if (m_started)
        std::printf("Soft assertion failed: thread destroyed without join\n");
}

void* CThread::Start(void* self)
{
    const GXSTATUS status = static_cast<CThread*>(self)->Run();
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "Thread run failed. Status = 0x%08X.", status);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(status));
}

GXSTATUS CThread::Create()
{
    if (m_started)
        return GX_E_INTERNAL;
    if (pthread_create(&m_thread, nullptr, &CThread::Start, this) != 0)
        return GX_E_INTERNAL;
    m_started = true;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CThread::Join(GXSTATUS* pExitCode, uint32_t /*Timeout_ms*/)
{
    if (!m_started)
        return GX_STATUS_SUCCESS;
    if (pthread_equal(m_thread, pthread_self()))
        return GX_E_INTERNAL;
    void* result = nullptr;
    if (pthread_join(m_thread, &result) != 0)
        return GX_E_INTERNAL;
    m_started = false;
    m_thread = pthread_t{};
    if (pExitCode)
        *pExitCode = static_cast<GXSTATUS>(reinterpret_cast<uintptr_t>(result));
    return GX_STATUS_SUCCESS;
}
} // namespace Posix
} // namespace GxImp
