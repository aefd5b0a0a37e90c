#pragma once
// One bit per packet id of a frame: which payload packets were stored.

#include <cstdint>
#include <vector>

struct GVSP_RECEIVE_MAP {
    uint32_t Length = 0;           // highest packet id tracked
    std::vector<uint32_t> Bitmap;  // ids 0..Length
};

// Allocation failures give false (the layer reports 0xE100001D).
bool GvspReceiveMapCreate(GVSP_RECEIVE_MAP& map, uint32_t length);
void GvspReceiveMapDestroy(GVSP_RECEIVE_MAP& map);
// False when the id is above Length or already set; else sets it.
bool GvspReceiveMapMark(GVSP_RECEIVE_MAP& map, uint32_t packetId);
bool GvspReceiveMapIsSet(const GVSP_RECEIVE_MAP& map, uint32_t packetId);
void GvspReceiveMapReset(GVSP_RECEIVE_MAP& map);
