#include "GvspReceiveMap.h"

#include <algorithm>
#include <new>

bool GvspReceiveMapCreate(GVSP_RECEIVE_MAP& map, uint32_t length) {
    try {
        map.Bitmap.assign(static_cast<size_t>(length) / 32 + 1, 0u);
    } catch (const std::bad_alloc&) {
        map.Bitmap.clear();
        map.Length = 0;
        return false;
    }
    map.Length = length;
    return true;
}

void GvspReceiveMapDestroy(GVSP_RECEIVE_MAP& map) {
    std::vector<uint32_t>().swap(map.Bitmap);
    map.Length = 0;
}

bool GvspReceiveMapMark(GVSP_RECEIVE_MAP& map, uint32_t packetId) {
    if (packetId > map.Length) return false;
    uint32_t& word = map.Bitmap[packetId / 32];
    const uint32_t bit = 1u << (packetId % 32);
    if (word & bit) return false;
    word |= bit;
    return true;
}

bool GvspReceiveMapIsSet(const GVSP_RECEIVE_MAP& map, uint32_t packetId) {
    return packetId <= map.Length && (map.Bitmap[packetId / 32] & (1u << (packetId % 32))) != 0;
}

void GvspReceiveMapReset(GVSP_RECEIVE_MAP& map) { std::fill(map.Bitmap.begin(), map.Bitmap.end(), 0u); }
