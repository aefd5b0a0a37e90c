#include "GxLibrary.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
// Relaxed atomic: Gx::Init runs while an interface initialises; a discovery
// on another interface may read it at the same time.
std::atomic<int> g_cBroadcastSocketRecvBufSize{GxImp::kDefaultBroadcastSocketRecvBufSize};
}  // namespace

namespace GxImp {
int BroadcastSocketRecvBufSize() { return g_cBroadcastSocketRecvBufSize.load(std::memory_order_relaxed); }

int ParseBroadcastRecvBufSize(const char* text) {
    if (!text) return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value <= 0 || value > INT_MAX)
        return 0;  // a negative or zero size would break every discovery socket
    return static_cast<int>(value);
}
}  // namespace GxImp

namespace Gx {
GXSTATUS Init() {
    const int size = GxImp::ParseBroadcastRecvBufSize(std::getenv("KIVRA_BROADCAST_RECV_BUF_SIZE"));
    if (size > 0) g_cBroadcastSocketRecvBufSize.store(size, std::memory_order_relaxed);
    return GX_STATUS_SUCCESS;
}

GXSTATUS Exit() { return GX_STATUS_SUCCESS; }

GXSTATUS GetVersion(uint32_t* pMajor, uint32_t* pMinor) {
    if (pMajor) *pMajor = 10;
    if (pMinor) *pMinor = 5;
    return GX_STATUS_SUCCESS;
}
}  // namespace Gx
