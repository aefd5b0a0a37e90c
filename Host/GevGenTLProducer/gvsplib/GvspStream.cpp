#include "GvspStream.h"

#include "GvspReceiveWindow.h"
#include "GvspTrace.h"
#include "MonotonicClock.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <time.h>

namespace
{
// Doubly linked FIFO of buffer contexts (queued or completed).
struct GvspBufferList
{
    GVSP_BUFFER_CONTEXT* pHead = nullptr;
    GVSP_BUFFER_CONTEXT* pTail = nullptr;

    bool Empty() const { return pHead == nullptr; }

    void PushBack(GVSP_BUFFER_CONTEXT* c)
    {
        c->pNext = nullptr;
        c->pPrev = pTail;
        if (pTail)
            pTail->pNext = c;
        else
            pHead = c;
        pTail = c;
    }

    void Remove(GVSP_BUFFER_CONTEXT* c)
    {
        (c->pPrev ? c->pPrev->pNext : pHead) = c->pNext;
        (c->pNext ? c->pNext->pPrev : pTail) = c->pPrev;
        c->pNext = c->pPrev = nullptr;
    }

    void Clear()
    {
        while (pHead)
            Remove(pHead);
    }
};

GVSP_TIMER_TICKCOUNT MonotonicTicks(void*)
{
    return static_cast<GVSP_TIMER_TICKCOUNT>(PlatformHelper::MonotonicMs());
}

// Milliseconds from 'since' to 'now', by signed difference so the 32-bit
// wrap is harmless.
int32_t TicksSince(GVSP_TIMER_TICKCOUNT now, GVSP_TIMER_TICKCOUNT since)
{
    return static_cast<int32_t>(now - since);
}

using GvspCounter = std::atomic<uint32_t>;

void Bump(GvspCounter& c, uint32_t n = 1)
{
    c.fetch_add(n, std::memory_order_relaxed);
}
} // namespace

struct GVSP_STREAM
{
    void* pStreamContext = nullptr;
    GvspResendRequestProc ResendRequestCallback = nullptr;
    GvspTickProc TickProc = MonotonicTicks;
    void* TickContext = nullptr;

    // Written by consumer threads without a lock, read by the receive thread.
    struct
    {
        std::atomic<uint32_t> bEnableResend{0};
        std::atomic<uint32_t> PacketTimeoutTicks{40};
        std::atomic<uint32_t> FrameRetentionTicks{200};
        std::atomic<uint32_t> DropEveryNthPayloadPacket{0};
        std::atomic<uint32_t> bCheckTestimage{0};
    } Parameter;

    // Changed only with all four locks held, so holding any one of them is
    // enough to read it.
    struct
    {
        std::mutex Lock;
        uint32_t PacketPayloadSize = 0;
        GVSP_BUFFER_POOL* pBufferPool = nullptr;
    } Resources;

    struct
    {
        std::mutex Lock;
        GVSP_RECEIVE_WINDOW ReceiveWindow{};
        GVSP_TIMER_TICKCOUNT MostRecentArrival = 0;
        // Newest block that took a buffer (or found none): older blocks
        // without a buffer are late packets of finished frames and never
        // claim another one. 0: none since the last reset.
        uint64_t LastClaimedBlockId = 0;
    } Receive;

    struct
    {
        std::mutex Lock;
        GvspBufferList List;
    } Queued;

    struct
    {
        std::mutex Lock;
        GvspBufferList List;
        WaitObject_t Event = nullptr;
    } Completed;

    struct
    {
        GvspCounter ReceivedBuffersTotal{0};
        GvspCounter ReceivedBuffersFailed{0};
        GvspCounter Underruns{0};
        GvspCounter ReceivedPacketsTotal{0};
        GvspCounter ReceivedPacketsFailed{0};
        GvspCounter ResendRequests{0};
        GvspCounter ResendPackets{0};
    } Counter;

    std::atomic<bool> ExtendedId{false};
};

namespace
{
// Fresh reception state: nothing expected, no block claimed.
void ResetReception(GVSP_STREAM* s)
{
    GvspReceiveWindowInit(s->Receive.ReceiveWindow);
    s->Receive.LastClaimedBlockId = 0;
}

// Caller holds the queued lock.
void CompleteBuffer(GVSP_STREAM* s, GVSP_BUFFER_CONTEXT* c, GXSTATUS status)
{
    s->Queued.List.Remove(c);
    c->Receive.CompletionStatus = status;
    c->State.store(BUFFER_STATE_COMPLETED, std::memory_order_release);
    Bump(s->Counter.ReceivedBuffersTotal);
    std::lock_guard<std::mutex> completed(s->Completed.Lock);
    if (s->Completed.Event && s->Completed.List.Empty())
        SignalWaitObject(s->Completed.Event);
    s->Completed.List.PushBack(c);
}

bool FrameComplete(const GVSP_BUFFER_CONTEXT* c)
{
    return c->Receive.bLeaderReceived && c->Receive.bTrailerReceived && !c->Receive.bOverflow
        && !c->Receive.bFailed && c->Receive.FramePackets <= c->ReceiveMap.Length
        && c->Receive.PacketCount == c->Receive.FramePackets
        // Every packet but the last fills its slot: a short one leaves a gap.
        && c->Receive.BytesStored == c->User.Data.Length;
}

// A frame that can no longer complete, whatever else arrives: no need to
// hold the buffers behind it for the frame retention time.
bool FrameHopeless(const GVSP_BUFFER_CONTEXT* c)
{
    return c->Receive.bFailed || c->Receive.bOverflow
        || (c->Receive.bTrailerReceived && c->Receive.FramePackets > c->ReceiveMap.Length)
        // Every packet is in, yet a short one left a gap no resend can fill.
        || (c->Receive.bTrailerReceived && c->Receive.PacketCount == c->Receive.FramePackets
            && c->Receive.BytesStored != c->User.Data.Length);
}

// Caller holds the receive lock.
void DeliverLocked(GVSP_STREAM* s)
{
    const GVSP_TIMER_TICKCOUNT now = s->TickProc(s->TickContext);
    const uint32_t retention = s->Parameter.FrameRetentionTicks.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> queued(s->Queued.Lock);
    while (GVSP_BUFFER_CONTEXT* c = s->Queued.List.pHead)
    {
        if (c->Receive.BlockId == 0)
            break;
        if (FrameComplete(c))
        {
            CompleteBuffer(s, c, GX_STATUS_SUCCESS);
            continue;
        }
        if (FrameHopeless(c) || TicksSince(now, c->Receive.MostRecentArrival) > int32_t(retention))
        {
            GVSP_TRACE(GVSP_TRACE_WARNING,
                       "Delivering incomplete buffer %llu. Missing packets = %i; Trailer revceived = %u",
                       (unsigned long long)c->Receive.BlockId,
                       int(c->Receive.FramePackets) - int(c->Receive.PacketCount),
                       c->Receive.bTrailerReceived);
            Bump(s->Counter.ReceivedBuffersFailed);
            CompleteBuffer(s, c, GX_E_INCOMPLETE_BUFFER);
            continue;
        }
        break;
    }
}

// Caller holds the receive lock.
void RequestResend(GVSP_STREAM* s, uint64_t block, uint32_t first, uint32_t last, uint32_t packets)
{
    if (!s->ResendRequestCallback)
    {
        GVSP_TRACE(GVSP_TRACE_WARNING,
                   "Not sending resend request due to missing ResendRequestCallback for stream %p.",
                   static_cast<void*>(s));
        return;
    }
    Bump(s->Counter.ResendRequests);
    Bump(s->Counter.ResendPackets, packets);
    s->ResendRequestCallback(block, s->Receive.ReceiveWindow.ExtendedId ? 1 : 0, first, last, s->pStreamContext);
}

// Sends the requests for the pending loss and clears it. Returns true when
// the leader (packet 0) of 'block' was among the packets asked for.
bool EmitPendingLoss(GVSP_STREAM* s, uint64_t block)
{
    auto& lost = s->Receive.ReceiveWindow.Lost;
    if (lost.ExpectedBlockId == 0)
        return false;
    bool leaderAsked = false;
    if (lost.ExpectedBlockId == lost.EncounteredBlockId)
    {
        if (lost.EncounteredPacketId > lost.ExpectedPacketId)
        {
            RequestResend(s, lost.ExpectedBlockId, lost.ExpectedPacketId, lost.EncounteredPacketId - 1,
                          lost.EncounteredPacketId - lost.ExpectedPacketId);
            leaderAsked = lost.ExpectedBlockId == block && lost.ExpectedPacketId == 0;
        }
    }
    else
    {
        RequestResend(s, lost.ExpectedBlockId, lost.ExpectedPacketId, 0xFFFFFFFFu, 1);
        if (lost.EncounteredPacketId != 0)
        {
            RequestResend(s, lost.EncounteredBlockId, 0, lost.EncounteredPacketId - 1, lost.EncounteredPacketId);
            leaderAsked = lost.EncounteredBlockId == block;
        }
    }
    lost.ExpectedBlockId = 0;
    return leaderAsked;
}

bool LooksLikeTestimage(const uint8_t* p, size_t n)
{
    if (n < 16)
        return false;
    int breaks = 0;
    for (size_t i = 1; i < 16; ++i)
        if (uint8_t(p[i - 1] + 1) != p[i])
            ++breaks;
    return breaks <= 1;
}

void CopyBytes(GvspCopyPayloadProc copyProc, void* dst, const void* src, size_t n, void* ctx)
{
    if (n == 0)
        return;
    if (copyProc)
        copyProc(dst, src, n, ctx);
    else if (dst != src)
        memcpy(dst, src, n);
}

// Validation before anything moves: false for packets that are dropped as
// failed.
bool PacketIdsValid(const GVSP_PACKET_HEADER& h, size_t payloadSize, uint32_t slot, uint32_t mapLength)
{
    if (h.BlockId == 0)
        return false;
    switch (h.Format)
    {
    case GVSP_PACKETFORMAT_LEADER:
        return h.PacketId == 0;
    case GVSP_PACKETFORMAT_PAYLOAD:
        return h.PacketId != 0 && h.PacketId <= mapLength && payloadSize <= slot;
    case GVSP_PACKETFORMAT_TRAILER:
        // A trailer past every packet a buffer can hold would only ask for
        // resends of packets no buffer has room for.
        return h.PacketId != 0 && h.PacketId <= mapLength + 1;
    default:
        return true;
    }
}
} // namespace

GXSTATUS GvspStreamCreate(void* pStreamContext, GvspResendRequestProc resendCallback, GVSP_STREAM** ppStream)
{
    if (!ppStream)
        return GX_E_INVALID_PARAMETER;
    *ppStream = new (std::nothrow) GVSP_STREAM;
    if (!*ppStream)
        return GX_E_NO_RESOURCES;
    (*ppStream)->pStreamContext = pStreamContext;
    (*ppStream)->ResendRequestCallback = resendCallback;
    (*ppStream)->Parameter.bEnableResend = resendCallback ? 1 : 0;
    return GX_STATUS_SUCCESS;
}

void GvspStreamDestroy(GVSP_STREAM* pStream)
{
    if (!pStream)
        return;
    GvspBufferPoolDestroy(pStream->Resources.pBufferPool);
    delete pStream;
}

GXSTATUS GvspStreamSetTickSource(GVSP_STREAM* pStream, GvspTickProc tickProc, void* context)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    pStream->TickProc = tickProc ? tickProc : MonotonicTicks;
    pStream->TickContext = context;
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamAllocResources(GVSP_STREAM* pStream, uint32_t maxNrBuffers, size_t maxDataSize,
                                  uint32_t packetSize, bool extendedId)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    const uint32_t size = packetSize & 0xFFFF;
    const uint32_t overhead = extendedId ? GVSP_PACKET_OVERHEAD_EXTENDED : GVSP_PACKET_OVERHEAD_STANDARD;
    if (size < overhead)
    {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Requested packet size is less than the size of required header information.");
        return GX_E_INVALID_PARAMETER;
    }
    GvspStreamStatisticReset(pStream);
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    if (pStream->Resources.pBufferPool)
    {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Resources already allocated.");
        return GX_E_NO_RESOURCES;
    }
    GVSP_BUFFER_POOL* pool = nullptr;
    const GXSTATUS status = GvspBufferPoolCreate(&pool, maxNrBuffers, maxDataSize, size - overhead);
    if (status != GX_STATUS_SUCCESS)
        return status;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    pStream->Resources.pBufferPool = pool;
    pStream->Resources.PacketPayloadSize = size - overhead;
    pStream->Receive.ReceiveWindow.ExtendedId = extendedId;
    pStream->ExtendedId.store(extendedId);
    ResetReception(pStream);
    pStream->Queued.List = {};
    pStream->Completed.List = {};
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamFreeResources(GVSP_STREAM* pStream)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    pStream->Completed.List.Clear();
    pStream->Queued.List.Clear();
    if (pStream->Completed.Event)
        ResetWaitObject(pStream->Completed.Event);
    pStream->Completed.Event = nullptr;
    pStream->Resources.PacketPayloadSize = 0;
    GvspBufferPoolDestroy(pStream->Resources.pBufferPool);
    pStream->Resources.pBufferPool = nullptr;
    return GX_STATUS_SUCCESS;
}

bool GvspStreamIsExtendedId(GVSP_STREAM* pStream)
{
    return pStream && pStream->ExtendedId.load();
}

uint32_t GvspStreamGetPacketPayloadSize(GVSP_STREAM* pStream)
{
    if (!pStream)
        return 0;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    return pStream->Resources.PacketPayloadSize;
}

GXSTATUS GvspStreamRegisterEvent(GVSP_STREAM* pStream, WaitObject_t waitObject)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    pStream->Completed.Event = waitObject;
    if (waitObject && !pStream->Completed.List.Empty())
        SignalWaitObject(waitObject);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamAttach(GVSP_STREAM* pStream, void* pLeader, size_t leaderSize, void* pData, size_t dataSize,
                          void* pTrailer, size_t trailerSize, void* userContext, GVSP_BUFFER_HANDLE* pHandle)
{
    if (!pStream || !pHandle)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    if (!pStream->Resources.pBufferPool)
        return GX_E_INVALID_PARAMETER;
    return GvspBufferPoolAttach(pStream->Resources.pBufferPool, pLeader, leaderSize, pData, dataSize, pTrailer,
                                trailerSize, userContext, pHandle);
}

GXSTATUS GvspStreamDetach(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    if (!pStream->Resources.pBufferPool)
        return GX_E_INVALID_PARAMETER;
    return GvspBufferPoolDetach(pStream->Resources.pBufferPool, handle);
}

GXSTATUS GvspStreamQueue(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    GVSP_BUFFER_CONTEXT* c = nullptr;
    if (!pStream->Resources.pBufferPool
        || GvspBufferPoolGetContext(pStream->Resources.pBufferPool, handle, &c) != GX_STATUS_SUCCESS)
    {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to obtain context for buffer handle %u.", handle);
        return GX_E_INVALID_PARAMETER;
    }
    if (c->State.load(std::memory_order_acquire) != BUFFER_STATE_ATTACHED)
    {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Referenced buffer context isn't in attached state");
        return GX_STATUS_FALSE;
    }
    if (pStream->Parameter.bCheckTestimage.load(std::memory_order_relaxed) && c->User.Data.pUserBuffer)
        memset(c->User.Data.pUserBuffer, 3, c->User.Data.UserBufferSize);
    std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
    c->Receive = {};
    GvspReceiveMapReset(c->ReceiveMap);
    c->User.Leader.Length = c->User.Data.Length = c->User.Trailer.Length = 0;
    // Each frame brings its own packet count; a smaller earlier frame must not
    // lower what the next one needs.
    c->User.RequiredPackets = GvspRequiredPackets(c->User.Data.UserBufferSize, pStream->Resources.PacketPayloadSize);
    c->User.IsTestimage = 0;
    c->State.store(BUFFER_STATE_QUEUED, std::memory_order_release);
    pStream->Queued.List.PushBack(c);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamGetBuffer(GVSP_STREAM* pStream, void** pUserContext, size_t* pLeaderLength, size_t* pDataLength,
                             size_t* pTrailerLength, uint64_t* pBlockId, GXSTATUS* pCompletionStatus,
                             size_t* pDataFilled)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    GVSP_BUFFER_CONTEXT* c = pStream->Completed.List.pHead;
    if (!c)
        return GX_STATUS_FALSE;
    pStream->Completed.List.Remove(c);
    if (pUserContext)
        *pUserContext = c->User.UserContext;
    if (pLeaderLength)
        *pLeaderLength = c->User.Leader.Length;
    if (pDataLength)
        *pDataLength = c->User.Data.Length;
    if (pTrailerLength)
        *pTrailerLength = c->User.Trailer.Length;
    if (pBlockId)
        *pBlockId = c->Receive.BlockId;
    if (pCompletionStatus)
        *pCompletionStatus = c->Receive.CompletionStatus;
    if (pDataFilled)
        *pDataFilled = size_t(c->Receive.BytesStored);
    c->State.store(BUFFER_STATE_ATTACHED, std::memory_order_release);
    if (pStream->Completed.List.Empty() && pStream->Completed.Event)
        ResetWaitObject(pStream->Completed.Event);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamFlush(GVSP_STREAM* pStream)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    {
        std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
        while (GVSP_BUFFER_CONTEXT* c = pStream->Queued.List.pHead)
            CompleteBuffer(pStream, c, GX_E_BUFFER_CANCELLED);
    }
    // Whatever arrives next starts afresh, even a block id seen before.
    ResetReception(pStream);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamOnBadDatagram(GVSP_STREAM* pStream)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    Bump(pStream->Counter.ReceivedPacketsTotal);
    Bump(pStream->Counter.ReceivedPacketsFailed);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamOnNetworkPacket(GVSP_STREAM* pStream, const void* pHeader, const void* pPayload,
                                   size_t payloadSize, GvspCopyPayloadProc copyProc)
{
    if (!pStream || !pHeader || (!pPayload && payloadSize))
        return GX_E_INVALID_PARAMETER;
    GVSP_STREAM* s = pStream;
    std::lock_guard<std::mutex> receive(s->Receive.Lock);
    Bump(s->Counter.ReceivedPacketsTotal);
    GVSP_BUFFER_POOL* pool = s->Resources.pBufferPool;
    if (!pool)
        return GX_STATUS_SUCCESS;
    const GVSP_TIMER_TICKCOUNT now = s->TickProc(s->TickContext);
    GVSP_RECEIVE_WINDOW& window = s->Receive.ReceiveWindow;
    const bool ext = window.ExtendedId;
    const GVSP_PACKET_HEADER h = GvspDecodeHeader(static_cast<const uint8_t*>(pHeader), ext);
    const uint32_t slot = s->Resources.PacketPayloadSize;
    const uint32_t mapLength = pool->NrBuffers ? pool->Contexts[0].ReceiveMap.Length : 0;
    const bool resend = s->Parameter.bEnableResend.load(std::memory_order_relaxed) != 0;

    if (h.ExtendedId != ext)
    {
        Bump(s->Counter.ReceivedPacketsFailed);
        DeliverLocked(s);
        return GX_STATUS_SUCCESS;
    }
    if (h.Status & GVSP_STATUS_ERROR_BIT)
    {
        // The device cannot deliver (part of) this block, typically its answer
        // to a resend: the frame will not complete, so end it now.
        Bump(s->Counter.ReceivedPacketsFailed);
        if (h.BlockId != 0)
        {
            std::lock_guard<std::mutex> queued(s->Queued.Lock);
            for (GVSP_BUFFER_CONTEXT* c = s->Queued.List.pHead; c && c->Receive.BlockId != 0; c = c->pNext)
                if (c->Receive.BlockId == h.BlockId)
                {
                    c->Receive.bFailed = 1;
                    break;
                }
        }
        DeliverLocked(s);
        return GX_STATUS_SUCCESS;
    }
    if (h.Format != GVSP_PACKETFORMAT_LEADER && h.Format != GVSP_PACKETFORMAT_PAYLOAD
        && h.Format != GVSP_PACKETFORMAT_TRAILER)
    {
        GVSP_TRACE(GVSP_TRACE_WARNING, "Unknown packet format %u encountered.", h.Format);
        DeliverLocked(s);
        return GX_STATUS_SUCCESS;
    }
    if (!PacketIdsValid(h, payloadSize, slot, mapLength))
    {
        if (h.BlockId == 0)
            GVSP_TRACE(GVSP_TRACE_WARNING, "Block ID 0 encountered.");
        Bump(s->Counter.ReceivedPacketsFailed);
        if (h.Format == GVSP_PACKETFORMAT_TRAILER && h.BlockId != 0 && h.PacketId != 0)
        {
            // The frame is larger than any buffer: end it now.
            std::lock_guard<std::mutex> queued(s->Queued.Lock);
            for (GVSP_BUFFER_CONTEXT* c = s->Queued.List.pHead; c && c->Receive.BlockId != 0; c = c->pNext)
                if (c->Receive.BlockId == h.BlockId)
                {
                    c->Receive.bOverflow = 1;
                    break;
                }
        }
        DeliverLocked(s);
        return GX_STATUS_SUCCESS;
    }

    // A leader far behind everything seen, or one of block 1 behind it, means
    // the device started over (restart, id reset): begin a fresh window rather
    // than treat it as late. Only a leader, never its status-flagged resend:
    // a late answer to a resend request is just as far behind and must not
    // claim a buffer.
    const uint64_t reference = window.Expected.BlockId ? window.Expected.BlockId : s->Receive.LastClaimedBlockId;
    if (reference && h.Format == GVSP_PACKETFORMAT_LEADER && h.Status == 0)
    {
        const int64_t behind = -GvspBlockDistance(h.BlockId, reference, ext);
        if (behind > int64_t(pool->NrBuffers) || (h.BlockId == 1 && behind > 0))
            ResetReception(s);
    }

    const bool isNew = window.Expected.BlockId == 0
        || GvspBlockDistance(h.BlockId, window.Expected.BlockId, ext) > 0
        || (h.BlockId == window.Expected.BlockId && h.PacketId >= window.Expected.PacketId);
    s->Receive.MostRecentArrival = now;

    const uint32_t dropNth = s->Parameter.DropEveryNthPayloadPacket.load(std::memory_order_relaxed);
    if (dropNth && isNew && h.Format == GVSP_PACKETFORMAT_PAYLOAD && h.PacketId % dropNth == 0)
    {
        DeliverLocked(s);
        return GX_STATUS_SUCCESS;
    }

    if (!GvspReceiveWindowOnPacket(window, h.BlockId, h.PacketId, h.Format))
        GVSP_TRACE(GVSP_TRACE_DETAIL, "Duplicate packet received %llu:%lu (%llu:%lu)",
                   (unsigned long long)h.BlockId, (unsigned long)h.PacketId,
                   (unsigned long long)window.Expected.BlockId, (unsigned long)window.Expected.PacketId);

    // Find the buffer: claimed buffers form the head of the queue, so the walk
    // ends at the first empty one.
    GVSP_BUFFER_CONTEXT* c = nullptr;
    bool freshClaim = false;
    {
        std::lock_guard<std::mutex> queued(s->Queued.Lock);
        GVSP_BUFFER_CONTEXT* empty = nullptr;
        for (GVSP_BUFFER_CONTEXT* q = s->Queued.List.pHead; q; q = q->pNext)
        {
            if (q->Receive.BlockId == h.BlockId)
            {
                c = q;
                break;
            }
            if (q->Receive.BlockId == 0)
            {
                empty = q;
                break;
            }
        }
        const uint64_t last = s->Receive.LastClaimedBlockId;
        if (!c && (last == 0 || GvspBlockDistance(h.BlockId, last, ext) > 0))
        {
            // The first packet of a new block claims the next buffer, even
            // when its leader was lost.
            s->Receive.LastClaimedBlockId = h.BlockId;
            if (empty)
            {
                c = empty;
                c->Receive.BlockId = h.BlockId;
                freshClaim = true;
            }
            else
            {
                Bump(s->Counter.Underruns);
                GVSP_TRACE(GVSP_TRACE_WARNING, "Underrun %llu.", (unsigned long long)h.BlockId);
            }
        }
    }

    if (c)
    {
        c->Receive.MostRecentArrival = now;
        auto& user = c->User;
        switch (h.Format)
        {
        case GVSP_PACKETFORMAT_LEADER:
            if (c->Receive.bLeaderReceived)
            {
                GVSP_TRACE(GVSP_TRACE_WARNING, "Empty buffer required (Duplicated leader ?).");
                break;
            }
            c->Receive.bLeaderReceived = 1;
            user.Leader.Length = payloadSize < user.Leader.UserBufferSize ? payloadSize : user.Leader.UserBufferSize;
            CopyBytes(copyProc, user.Leader.pUserBuffer, pPayload, user.Leader.Length, user.UserContext);
            break;
        case GVSP_PACKETFORMAT_PAYLOAD:
        {
            if (c->Receive.bTrailerReceived && h.PacketId > c->Receive.FramePackets)
            {
                Bump(s->Counter.ReceivedPacketsFailed); // past the end its trailer announced
                break;
            }
            if (!GvspReceiveMapMark(c->ReceiveMap, h.PacketId))
                break; // duplicate
            const uint64_t offset = uint64_t(h.PacketId - 1) * slot;
            const uint64_t area = user.Data.UserBufferSize;
            uint64_t n = payloadSize;
            if (offset + n > area)
            {
                // The frame is larger than this buffer: it can only end incomplete.
                c->Receive.bOverflow = 1;
                n = offset < area ? area - offset : 0;
            }
            if (n)
            {
                CopyBytes(copyProc, static_cast<uint8_t*>(user.Data.pUserBuffer) + offset, pPayload, size_t(n),
                          user.UserContext);
                if (offset + n > user.Data.Length)
                    user.Data.Length = size_t(offset + n);
                c->Receive.BytesStored += n;
            }
            ++c->Receive.PacketCount;
            if (h.PacketId > c->Receive.HighestPacketId)
                c->Receive.HighestPacketId = h.PacketId;
            if (s->Parameter.bCheckTestimage.load(std::memory_order_relaxed) && h.PacketId == 1)
                user.IsTestimage = LooksLikeTestimage(static_cast<const uint8_t*>(pPayload), payloadSize);
            break;
        }
        case GVSP_PACKETFORMAT_TRAILER:
            if (c->Receive.bTrailerReceived)
                break;
            c->Receive.bTrailerReceived = 1;
            c->Receive.FramePackets = h.PacketId - 1;
            user.RequiredPackets = c->Receive.FramePackets;
            // Packets stored beyond the count the trailer gives make the frame
            // inconsistent.
            if (c->Receive.HighestPacketId > c->Receive.FramePackets)
                c->Receive.bFailed = 1;
            user.Trailer.Length = payloadSize < user.Trailer.UserBufferSize ? payloadSize : user.Trailer.UserBufferSize;
            CopyBytes(copyProc, user.Trailer.pUserBuffer, pPayload, user.Trailer.Length, user.UserContext);
            break;
        }
    }

    if (resend)
    {
        const bool leaderAsked = EmitPendingLoss(s, h.BlockId);
        if (freshClaim && h.Format != GVSP_PACKETFORMAT_LEADER && !leaderAsked)
            RequestResend(s, h.BlockId, 0, 0, 1);
    }
    else
        window.Lost.ExpectedBlockId = 0;

    DeliverLocked(s);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamHandlePacketTimeout(GVSP_STREAM* pStream)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    GVSP_STREAM* s = pStream;
    std::lock_guard<std::mutex> receive(s->Receive.Lock);
    GVSP_RECEIVE_WINDOW& window = s->Receive.ReceiveWindow;
    if (!s->Parameter.bEnableResend.load(std::memory_order_relaxed) || window.Expected.BlockId == 0)
        return GX_STATUS_SUCCESS;
    const GVSP_TIMER_TICKCOUNT now = s->TickProc(s->TickContext);
    if (TicksSince(now, s->Receive.MostRecentArrival) <= int32_t(s->Parameter.PacketTimeoutTicks.load()))
        return GX_STATUS_SUCCESS;
    if (window.Expected.PacketId != 0)
    {
        GVSP_TRACE(GVSP_TRACE_DETAIL, "Emitting resend (3) for %llu:%u - -1",
                   (unsigned long long)window.Expected.BlockId, window.Expected.PacketId);
        RequestResend(s, window.Expected.BlockId, window.Expected.PacketId, 0xFFFFFFFFu, 1);
    }
    window.Expected.BlockId = 0;
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamDeliverBuffers(GVSP_STREAM* pStream)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    DeliverLocked(pStream);
    return GX_STATUS_SUCCESS;
}

#define GVSP_GETTER(name, expr)                                                                    \
    GXSTATUS name(GVSP_STREAM* pStream, uint32_t* pValue)                                          \
    {                                                                                              \
        if (!pStream || !pValue)                                                                   \
            return GX_E_INVALID_PARAMETER;                                                         \
        *pValue = pStream->expr.load(std::memory_order_relaxed);                                   \
        return GX_STATUS_SUCCESS;                                                                  \
    }

GVSP_GETTER(GvspStreamGetEnableResend, Parameter.bEnableResend)
GVSP_GETTER(GvspStreamGetPacketTimeout, Parameter.PacketTimeoutTicks)
GVSP_GETTER(GvspStreamGetFrameRetention, Parameter.FrameRetentionTicks)
GVSP_GETTER(GvspStreamGetDropEveryNthPayloadPacket, Parameter.DropEveryNthPayloadPacket)
GVSP_GETTER(GvspStreamGetCheckTestimage, Parameter.bCheckTestimage)
GVSP_GETTER(GvspStreamGetCounterBufferTotal, Counter.ReceivedBuffersTotal)
GVSP_GETTER(GvspStreamGetCounterBufferFailed, Counter.ReceivedBuffersFailed)
GVSP_GETTER(GvspStreamGetCounterBufferUnderruns, Counter.Underruns)
GVSP_GETTER(GvspStreamGetCounterPacketsTotal, Counter.ReceivedPacketsTotal)
GVSP_GETTER(GvspStreamGetCounterPacketsFailed, Counter.ReceivedPacketsFailed)
GVSP_GETTER(GvspStreamGetCounterResendRequests, Counter.ResendRequests)
GVSP_GETTER(GvspStreamGetCounterResendPackets, Counter.ResendPackets)
#undef GVSP_GETTER

GXSTATUS GvspStreamSetEnableResend(GVSP_STREAM* pStream, uint32_t value)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    if (value && !pStream->ResendRequestCallback)
        return GX_E_NO_RESOURCES;
    pStream->Parameter.bEnableResend.store(value ? 1 : 0);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetPacketTimeout(GVSP_STREAM* pStream, uint32_t value)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    pStream->Parameter.PacketTimeoutTicks.store(value ? value : 1);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetFrameRetention(GVSP_STREAM* pStream, uint32_t value)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    pStream->Parameter.FrameRetentionTicks.store(value);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetDropEveryNthPayloadPacket(GVSP_STREAM* pStream, uint32_t value)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    pStream->Parameter.DropEveryNthPayloadPacket.store(value);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetCheckTestimage(GVSP_STREAM* pStream, uint32_t value)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    pStream->Parameter.bCheckTestimage.store(value ? 1 : 0);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamStatisticReset(GVSP_STREAM* pStream)
{
    if (!pStream)
        return GX_E_INVALID_PARAMETER;
    for (GvspCounter* c : {&pStream->Counter.ReceivedBuffersTotal, &pStream->Counter.ReceivedBuffersFailed,
                       &pStream->Counter.Underruns, &pStream->Counter.ReceivedPacketsTotal,
                       &pStream->Counter.ReceivedPacketsFailed, &pStream->Counter.ResendRequests,
                       &pStream->Counter.ResendPackets})
        c->store(0, std::memory_order_relaxed);
    return GX_STATUS_SUCCESS;
}
