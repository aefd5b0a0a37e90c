#pragma once
// Loss detection: the next packet expected and the last gap found.

#include <cstdint>

struct GVSP_RECEIVE_WINDOW {
    bool ExtendedId;
    struct {
        uint64_t BlockId;  // 0: no expectation
        uint32_t PacketId;
    } Expected;
    struct {
        uint64_t ExpectedBlockId;  // 0: no loss pending
        uint64_t EncounteredBlockId;
        uint32_t ExpectedPacketId;
        uint32_t EncounteredPacketId;
    } Lost;
};

// Clears expectation and pending loss; keeps the id mode.
void GvspReceiveWindowInit(GVSP_RECEIVE_WINDOW& window);

// Feeds one valid packet (block b, packet p, format f). Returns false when the
// packet is old (of a block or packet before the expectation); a gap between
// the expectation and a newer packet is recorded in Lost.
bool GvspReceiveWindowOnPacket(GVSP_RECEIVE_WINDOW& window, uint64_t b, uint32_t p, uint32_t f);
