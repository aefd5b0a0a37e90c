#pragma once
// Entry points of the transport library.

#include "GxTypes.h"

namespace Gx {
// Reads KIVRA_BROADCAST_RECV_BUF_SIZE; a positive decimal value becomes the
// receive buffer size of the discovery sockets. May be called repeatedly.
GXSTATUS Init();
GXSTATUS Exit();
GXSTATUS GetVersion(uint32_t* pMajor, uint32_t* pMinor);
}  // namespace Gx

namespace GxImp {
constexpr int kDefaultBroadcastSocketRecvBufSize = 65536;
// The discovery sockets' receive buffer size (written only by Gx::Init).
int BroadcastSocketRecvBufSize();
// Parses a KIVRA_BROADCAST_RECV_BUF_SIZE value; 0 when it gives no usable size.
int ParseBroadcastRecvBufSize(const char* text);
}  // namespace GxImp
