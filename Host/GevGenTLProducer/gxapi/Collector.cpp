#include "Collector.h"

#include "GxStatus.h"
#include "GxTrace.h"
#include "MonotonicClock.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include <poll.h>

namespace GxImp {
GXSTATUS CCollector::OnTimeout() {
    GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_DETAIL, "No responses - collection timed out");
    return GX_E_TIMEOUT;
}

GXSTATUS CCollector::Collect(CSocket* pSockets, const GX_SOCKET_INTERFACE_INFO* pInfos, uint32_t Count,
                             uint32_t Timeout_ms, uint32_t HardCap_ms) {
    if (Count == 0) return GX_STATUS_SUCCESS;
    std::vector<pollfd> fds;
    try {
        fds.resize(Count);
    } catch (const std::bad_alloc&) {
        return GX_E_NO_RESOURCES;
    }
    for (uint32_t i = 0; i < Count; ++i)
        fds[i] = pollfd{pSockets[i].IsOpen() ? static_cast<int>(static_cast<SOCKET>(pSockets[i])) : -1, POLLIN, 0};

    const uint64_t start = MonotonicMs();
    const uint64_t hardDeadline = start + std::max(HardCap_ms, Timeout_ms);
    uint64_t quietDeadline = start + Timeout_ms;
    for (;;) {
        const uint64_t now = MonotonicMs();
        const uint64_t deadline = std::min(quietDeadline, hardDeadline);
        if (now >= deadline) {
            if (now >= hardDeadline && quietDeadline > hardDeadline)
                GX_TRACE(GX_TRACE_DISCOVERY, GX_TRACE_PROGRESS, "Answers still arriving, collection capped");
            return OnTimeout();
        }
        for (pollfd& fd : fds) fd.revents = 0;
        const int rc = poll(fds.data(), fds.size(), PlatformHelper::PollTimeoutMs(deadline, now));
        if (rc == 0) continue;  // the deadline check above ends it
        if (rc < 0) {
            if (errno == EINTR) {
                GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_PROGRESS, "select interrupted");
                continue;
            }
            const int error = errno;
            GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_FAILURE, "select failed with error %d: %s", error,
                     GxDecodeSocketError(static_cast<GX_SOCKET_ERROR>(error)));
            return GxStatusFromSocket(static_cast<GX_SOCKET_ERROR>(error));
        }
        for (uint32_t i = 0; i < Count; ++i) {
            if (fds[i].revents == 0) continue;
            GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_PROGRESS, "Interface %u ready.", i);
            bool valid = false;
            const GXSTATUS status = OnReady(pSockets[i], pInfos[i], &valid);
            if (status != GX_STATUS_SUCCESS)
                GX_TRACE(GX_TRACE_PLATFORM, GX_TRACE_WARNING, "Interface %u OnReady() returned 0x%x.", i, status);
            if (valid) quietDeadline = MonotonicMs() + Timeout_ms;
            if (m_Break) return GX_STATUS_SUCCESS;
        }
    }
}
}  // namespace GxImp
