#include "GvspBufferPool.h"

#include "GvspTrace.h"

#include <algorithm>
#include <new>
#include <vector>

uint32_t GvspRequiredPackets(size_t dataSize, uint32_t payloadSize) {
    if (payloadSize == 0) return 0;
    const uint64_t n = (static_cast<uint64_t>(dataSize) + payloadSize - 1) / payloadSize;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

namespace {
// The map tracks every id a frame of dataSize bytes can use, plus one; 0 when
// no map can hold them.
uint64_t MapLength(size_t dataSize, uint32_t payloadSize) {
    const uint64_t length = payloadSize == 0 ? 1 : uint64_t(GvspRequiredPackets(dataSize, payloadSize)) + 1;
    return length > 0xFFFFFF00u ? 0 : length;
}

// A new free context with the next index; false (pool unchanged) when memory is short.
bool AddContext(GVSP_BUFFER_POOL* pool, uint64_t mapLength) {
    if (mapLength == 0 || pool->NrBuffers == 0xFFFFFFFFu) return false;
    try {
        pool->Contexts.emplace_back();
    } catch (const std::bad_alloc&) {
        return false;
    }
    GVSP_BUFFER_CONTEXT& c = pool->Contexts.back();
    if (!GvspReceiveMapCreate(c.ReceiveMap, static_cast<uint32_t>(mapLength))) {
        pool->Contexts.pop_back();
        return false;
    }
    c.Handle = pool->NrBuffers++;
    // Pushed in index order: the first attach gets the highest index.
    c.pNext = pool->FreeList;
    pool->FreeList = &c;
    return true;
}
}  // namespace

GXSTATUS GvspBufferPoolCreate(GVSP_BUFFER_POOL** ppPool, uint32_t maxNrBuffers, size_t maxDataSize,
                              uint32_t payloadSize) {
    if (!ppPool) return GX_E_INVALID_PARAMETER;
    *ppPool = nullptr;
    GVSP_BUFFER_POOL* pool = new (std::nothrow) GVSP_BUFFER_POOL{};
    if (!pool) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate buffer pool.");
        return GX_E_NO_RESOURCES;
    }
    pool->NrBuffers = 0;
    pool->MaxDataSize = maxDataSize;
    pool->PayloadSize = payloadSize;
    for (uint32_t i = 0; i < maxNrBuffers; ++i)
        if (!AddContext(pool, MapLength(maxDataSize, payloadSize))) {
            delete pool;
            GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate buffer pool.");
            return GX_E_NO_RESOURCES;
        }
    *ppPool = pool;
    return GX_STATUS_SUCCESS;
}

void GvspBufferPoolDestroy(GVSP_BUFFER_POOL* pPool) { delete pPool; }

GXSTATUS GvspBufferPoolAttach(GVSP_BUFFER_POOL* pPool, void* pLeader, size_t leaderSize, void* pData, size_t dataSize,
                              void* pTrailer, size_t trailerSize, void* userContext, GVSP_BUFFER_HANDLE* pHandle) {
    if (!pPool || !pHandle) return GX_E_INVALID_PARAMETER;
    if (dataSize > pPool->MaxDataSize) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Attempt to attach too large block.");
        return GX_E_INVALID_PARAMETER;
    }
    // Memory the layer will write into must exist.
    if ((!pData && dataSize) || (!pLeader && leaderSize) || (!pTrailer && trailerSize)) return GX_E_INVALID_PARAMETER;
    GVSP_BUFFER_CONTEXT* c = pPool->FreeList;
    if (!c) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Out of buffer contexts");
        return GX_E_NO_RESOURCES;
    }
    pPool->FreeList = c->pNext;
    c->pNext = c->pPrev = nullptr;
    c->User.UserContext = userContext;
    c->User.Leader = {pLeader, leaderSize, 0};
    c->User.Data = {pData, dataSize, 0};
    c->User.Trailer = {pTrailer, trailerSize, 0};
    c->User.RequiredPackets = GvspRequiredPackets(dataSize, pPool->PayloadSize);
    c->User.IsTestimage = 0;
    c->Receive = {};
    c->State = BUFFER_STATE_ATTACHED;
    *pHandle = c->Handle;
    return GX_STATUS_SUCCESS;
}

bool GvspBufferPoolFits(const GVSP_BUFFER_POOL* pPool, size_t dataSize) {
    return pPool && pPool->FreeList && dataSize <= pPool->MaxDataSize;
}

GXSTATUS GvspBufferPoolReserve(GVSP_BUFFER_POOL* pPool, size_t dataSize) {
    if (!pPool) return GX_E_INVALID_PARAMETER;
    const size_t maxDataSize = std::max(pPool->MaxDataSize, dataSize);
    const uint64_t length = MapLength(maxDataSize, pPool->PayloadSize);
    if (length == 0) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Block of %zu bytes has more packets than a frame can have.", dataSize);
        return GX_E_NO_RESOURCES;
    }
    // Longer maps for every context first, taken over only when all of them exist.
    std::vector<std::vector<uint32_t>> bitmaps;
    if (maxDataSize > pPool->MaxDataSize) {
        try {
            bitmaps.reserve(pPool->Contexts.size());
            for (const GVSP_BUFFER_CONTEXT& c : pPool->Contexts) {
                bitmaps.emplace_back(static_cast<size_t>(length) / 32 + 1, 0u);
                std::copy(c.ReceiveMap.Bitmap.begin(), c.ReceiveMap.Bitmap.end(), bitmaps.back().begin());
            }
        } catch (const std::bad_alloc&) {
            GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate receive map.");
            return GX_E_NO_RESOURCES;
        }
    }
    if (!pPool->FreeList && !AddContext(pPool, length)) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate buffer context.");
        return GX_E_NO_RESOURCES;
    }
    size_t i = 0;
    for (GVSP_BUFFER_CONTEXT& c : pPool->Contexts) {
        if (i == bitmaps.size()) break;
        c.ReceiveMap.Bitmap.swap(bitmaps[i++]);
        c.ReceiveMap.Length = static_cast<uint32_t>(length);
    }
    pPool->MaxDataSize = maxDataSize;
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspBufferPoolGetContext(GVSP_BUFFER_POOL* pPool, GVSP_BUFFER_HANDLE handle, GVSP_BUFFER_CONTEXT** ppContext) {
    if (!pPool || !ppContext) return GX_E_INVALID_PARAMETER;
    if (handle >= pPool->NrBuffers) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Buffer index out of range %u/%u.", handle, pPool->NrBuffers);
        return GX_E_INVALID_PARAMETER;
    }
    *ppContext = &pPool->Contexts[handle];
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspBufferPoolDetach(GVSP_BUFFER_POOL* pPool, GVSP_BUFFER_HANDLE handle) {
    GVSP_BUFFER_CONTEXT* c = nullptr;
    const GXSTATUS status = GvspBufferPoolGetContext(pPool, handle, &c);
    if (status != GX_STATUS_SUCCESS) return status;
    if (c->State != BUFFER_STATE_ATTACHED) return GX_STATUS_FALSE;
    c->User = {};
    c->Receive = {};
    c->State = BUFFER_STATE_FREE;
    c->pPrev = nullptr;
    c->pNext = pPool->FreeList;
    pPool->FreeList = c;
    return GX_STATUS_SUCCESS;
}
