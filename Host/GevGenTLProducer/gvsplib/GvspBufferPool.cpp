#include "GvspBufferPool.h"

#include "GvspTrace.h"

#include <new>

uint32_t GvspRequiredPackets(size_t dataSize, uint32_t payloadSize) {
    if (payloadSize == 0) return 0;
    const uint64_t n = (static_cast<uint64_t>(dataSize) + payloadSize - 1) / payloadSize;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

GXSTATUS GvspBufferPoolCreate(GVSP_BUFFER_POOL** ppPool, uint32_t maxNrBuffers, size_t maxDataSize,
                              uint32_t payloadSize) {
    if (!ppPool) return GX_E_INVALID_PARAMETER;
    *ppPool = nullptr;
    GVSP_BUFFER_POOL* pool = new (std::nothrow) GVSP_BUFFER_POOL{};
    if (!pool) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate buffer pool.");
        return GX_E_NO_RESOURCES;
    }
    pool->NrBuffers = maxNrBuffers;
    pool->MaxDataSize = maxDataSize;
    pool->PayloadSize = payloadSize;
    // The map tracks every id a frame of MaxDataSize bytes can use, plus one.
    const uint64_t length = payloadSize == 0 ? 1 : uint64_t(GvspRequiredPackets(maxDataSize, payloadSize)) + 1;
    pool->Contexts.reset(new (std::nothrow) GVSP_BUFFER_CONTEXT[maxNrBuffers]());
    if (!pool->Contexts && maxNrBuffers != 0) {
        delete pool;
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate buffer pool.");
        return GX_E_NO_RESOURCES;
    }
    for (uint32_t i = 0; i < maxNrBuffers; ++i) {
        GVSP_BUFFER_CONTEXT& c = pool->Contexts[i];
        c.Handle = i;
        if (length > 0xFFFFFF00u || !GvspReceiveMapCreate(c.ReceiveMap, static_cast<uint32_t>(length))) {
            delete pool;
            GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to allocate receive map.");
            return GX_E_NO_RESOURCES;
        }
        // Pushed in index order: the first attach gets the highest index.
        c.pNext = pool->FreeList;
        pool->FreeList = &c;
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
