#include "GvspReceiveWindow.h"

#include "GvspPacket.h"

void GvspReceiveWindowInit(GVSP_RECEIVE_WINDOW& window) {
    const bool extended = window.ExtendedId;
    window = GVSP_RECEIVE_WINDOW{};
    window.ExtendedId = extended;
}

bool GvspReceiveWindowOnPacket(GVSP_RECEIVE_WINDOW& w, uint64_t b, uint32_t p, uint32_t f) {
    if (w.Expected.BlockId == 0) {
        w.Expected.BlockId = b;
        w.Expected.PacketId = p;
    }
    const int64_t d = GvspBlockDistance(b, w.Expected.BlockId, w.ExtendedId);
    if (d < 0 || (d == 0 && p < w.Expected.PacketId)) return false;
    if (d != 0 || p != w.Expected.PacketId) {
        w.Lost.ExpectedBlockId = w.Expected.BlockId;
        w.Lost.EncounteredBlockId = b;
        w.Lost.ExpectedPacketId = w.Expected.PacketId;
        w.Lost.EncounteredPacketId = p;
    }
    if (f == GVSP_PACKETFORMAT_TRAILER) {
        w.Expected.BlockId = GvspNextBlockId(b, w.ExtendedId);
        w.Expected.PacketId = 0;
    } else {
        w.Expected.BlockId = b;
        w.Expected.PacketId = p + 1;
    }
    return true;
}
