#include "GvspStream.h"

#include "GvspReceiveWindow.h"
#include "GvspTrace.h"
#include "MonotonicClock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <time.h>

namespace {
// Doubly linked FIFO of buffer contexts (queued or completed).
struct GvspBufferList {
    GVSP_BUFFER_CONTEXT* pHead = nullptr;
    GVSP_BUFFER_CONTEXT* pTail = nullptr;

    bool Empty() const { return pHead == nullptr; }

    void PushBack(GVSP_BUFFER_CONTEXT* c) {
        c->pNext = nullptr;
        c->pPrev = pTail;
        if (pTail)
            pTail->pNext = c;
        else
            pHead = c;
        pTail = c;
    }

    void Remove(GVSP_BUFFER_CONTEXT* c) {
        (c->pPrev ? c->pPrev->pNext : pHead) = c->pNext;
        (c->pNext ? c->pNext->pPrev : pTail) = c->pPrev;
        c->pNext = c->pPrev = nullptr;
    }

    void Clear() {
        while (pHead) Remove(pHead);
    }
};

GVSP_TIMER_TICKCOUNT MonotonicTicks(void*) { return static_cast<GVSP_TIMER_TICKCOUNT>(PlatformHelper::MonotonicMs()); }

// Milliseconds from 'since' to 'now', by signed difference so the 32-bit
// wrap is harmless.
int32_t TicksSince(GVSP_TIMER_TICKCOUNT now, GVSP_TIMER_TICKCOUNT since) { return static_cast<int32_t>(now - since); }

using GvspCounter = std::atomic<uint32_t>;

void Bump(GvspCounter& c, uint32_t n = 1) { c.fetch_add(n, std::memory_order_relaxed); }
}  // namespace

struct GVSP_STREAM {
    void* pStreamContext = nullptr;
    GvspResendRequestProc ResendRequestCallback = nullptr;
    GvspTickProc TickProc = MonotonicTicks;
    void* TickContext = nullptr;

    // Written by consumer threads without a lock, read by the receive thread.
    struct {
        std::atomic<uint32_t> bEnableResend{0};
        std::atomic<uint32_t> PacketTimeoutTicks{40};
        std::atomic<uint32_t> FrameRetentionTicks{200};
        std::atomic<uint32_t> DropEveryNthPayloadPacket{0};
        std::atomic<uint32_t> bCheckTestimage{0};
    } Parameter;

    // Changed only with all four locks held, so holding any one of them is
    // enough to read it.
    struct {
        std::mutex Lock;
        uint32_t PacketPayloadSize = 0;
        GVSP_BUFFER_POOL* pBufferPool = nullptr;
    } Resources;

    struct {
        std::mutex Lock;
        GVSP_RECEIVE_WINDOW ReceiveWindow{};
        GVSP_TIMER_TICKCOUNT MostRecentArrival = 0;
        // Newest block that took a buffer (or found none): older blocks
        // without a buffer are late packets of finished frames and never
        // claim another one. 0: none since the last reset.
        uint64_t LastClaimedBlockId = 0;
        // The buffer of LastClaimedBlockId while it is queued: most packets
        // belong to it, so they need no walk over the queue. A claimed buffer
        // leaves the queue only under this lock (completion, flush, freeing).
        GVSP_BUFFER_CONTEXT* pCurrent = nullptr;
        // A frame may have ended: look for deliverable buffers.
        bool DeliverPending = false;
        GVSP_TIMER_TICKCOUNT LastDeadlineCheck = 0;
        // The reception gate: closed, datagrams are only counted.
        bool Open = true;
        // Opened again: no block claims a buffer before a leader.
        bool AwaitLeader = false;
        // When the gate last opened, on the receiver's arrival clock; -1 unknown.
        int64_t OpenedAtNs = -1;
        // Where each datagram of the running batch was predicted to go.
        struct {
            uint64_t BlockId;
            uint32_t PacketId;
        } Target[GVSP_MAX_BATCH];
        GVSP_PLACEMENT Placement[GVSP_MAX_BATCH];
        GVSP_DATAGRAM Datagram[GVSP_MAX_BATCH];
    } Receive;

    struct {
        std::mutex Lock;
        GvspBufferList List;
    } Queued;

    struct {
        std::mutex Lock;
        GvspBufferList List;
        WaitObject_t Event = nullptr;
    } Completed;

    struct {
        GvspCounter ReceivedBuffersTotal{0};
        GvspCounter ReceivedBuffersFailed{0};
        GvspCounter Underruns{0};
        GvspCounter ReceivedPacketsTotal{0};
        GvspCounter ReceivedPacketsFailed{0};
        GvspCounter ResendRequests{0};
        GvspCounter ResendPackets{0};
    } Counter;

    std::atomic<bool> ExtendedId{false};
    // Counts the openings of the reception gate; written under the receive lock.
    std::atomic<uint32_t> ReceptionEpoch{0};
};

namespace {
// Fresh reception state: nothing expected, no block claimed.
void ResetReception(GVSP_STREAM* s) {
    GvspReceiveWindowInit(s->Receive.ReceiveWindow);
    s->Receive.LastClaimedBlockId = 0;
    s->Receive.pCurrent = nullptr;
}

// Caller holds the receive and the queued lock.
void CompleteBuffer(GVSP_STREAM* s, GVSP_BUFFER_CONTEXT* c, GXSTATUS status) {
    if (s->Receive.pCurrent == c) s->Receive.pCurrent = nullptr;
    s->Queued.List.Remove(c);
    c->Receive.CompletionStatus = status;
    c->State.store(BUFFER_STATE_COMPLETED, std::memory_order_release);
    Bump(s->Counter.ReceivedBuffersTotal);
    std::lock_guard<std::mutex> completed(s->Completed.Lock);
    if (s->Completed.Event && s->Completed.List.Empty()) SignalWaitObject(s->Completed.Event);
    s->Completed.List.PushBack(c);
}

bool FrameComplete(const GVSP_BUFFER_CONTEXT* c) {
    return c->Receive.bLeaderReceived && c->Receive.bTrailerReceived && !c->Receive.bOverflow && !c->Receive.bFailed &&
           c->Receive.FramePackets <= c->ReceiveMap.Length &&
           c->Receive.PacketCount == c->Receive.FramePackets
           // Every packet but the last fills its slot: a short one leaves a gap.
           && c->Receive.BytesStored == c->User.Data.Length;
}

// A frame that can no longer complete, whatever else arrives: no need to
// hold the buffers behind it for the frame retention time.
bool FrameHopeless(const GVSP_BUFFER_CONTEXT* c) {
    return c->Receive.bFailed || c->Receive.bOverflow ||
           (c->Receive.bTrailerReceived && c->Receive.FramePackets > c->ReceiveMap.Length)
           // Every packet is in, yet a short one left a gap no resend can fill.
           || (c->Receive.bTrailerReceived && c->Receive.PacketCount == c->Receive.FramePackets &&
               c->Receive.BytesStored != c->User.Data.Length);
}

// The later of two tick counts.
GVSP_TIMER_TICKCOUNT Later(GVSP_TIMER_TICKCOUNT a, GVSP_TIMER_TICKCOUNT b) { return TicksSince(a, b) >= 0 ? a : b; }

// When the frame's next request falls due, or its budget ends, a packet
// timeout after this: its last request or the last answer to one, so the
// budget of each request counts from when it was sent; later frames' packets
// do not postpone it. While the frame's trailer is still out its own packets
// in sequence do: asking again for the rest of a block still coming in
// would only have the camera send it twice.
// Before any request: the frame's newest packet (a silent frame is asked for).
GVSP_TIMER_TICKCOUNT LastActivity(const GVSP_BUFFER_CONTEXT* c) {
    if (!c->Receive.bResendAsked) return c->Receive.MostRecentArrival;
    const GVSP_TIMER_TICKCOUNT asked = Later(c->Receive.LastResendTick, c->Receive.LastAnswerTick);
    return c->Receive.bTrailerReceived ? asked : Later(asked, c->Receive.MostRecentArrival);
}

// Every request for the frame was repeated and a packet timeout has passed
// since the last one without an answer, nor while the frame was still
// coming in.
bool ResendsUsedUp(const GVSP_STREAM* s, const GVSP_BUFFER_CONTEXT* c, GVSP_TIMER_TICKCOUNT now) {
    const int32_t timeout = int32_t(s->Parameter.PacketTimeoutTicks.load(std::memory_order_relaxed));
    return c->Receive.bResendAsked && c->Receive.ResendRepeats >= GVSP_RESEND_REPEATS &&
           TicksSince(now, Later(LastActivity(c), c->Receive.MostRecentArrival)) > timeout;
}

// Caller holds the receive lock: packets of a later block than the frame's
// have come (LastClaimedBlockId only moves forward).
bool LaterFrameArrived(const GVSP_STREAM* s, const GVSP_BUFFER_CONTEXT* c) {
    return s->Receive.LastClaimedBlockId != 0 && s->Receive.LastClaimedBlockId != c->Receive.BlockId;
}

// Caller holds the receive lock.
void DeliverLocked(GVSP_STREAM* s, GVSP_TIMER_TICKCOUNT now) {
    s->Receive.DeliverPending = false;
    const uint32_t retention = s->Parameter.FrameRetentionTicks.load(std::memory_order_relaxed);
    const bool resend = s->Parameter.bEnableResend.load(std::memory_order_relaxed) != 0;
    std::lock_guard<std::mutex> queued(s->Queued.Lock);
    while (GVSP_BUFFER_CONTEXT* c = s->Queued.List.pHead) {
        if (c->Receive.BlockId == 0) break;
        if (FrameComplete(c)) {
            CompleteBuffer(s, c, GX_STATUS_SUCCESS);
            continue;
        }
        // A frame nothing can repair any more ends now, so the frames behind
        // it go too: without resend once a later frame's packets come, with
        // resend once its requests are used up unanswered. The retention is
        // the last resort.
        if (FrameHopeless(c) || TicksSince(now, c->Receive.MostRecentArrival) > int32_t(retention) ||
            (resend ? ResendsUsedUp(s, c, now) : LaterFrameArrived(s, c))) {
            GVSP_TRACE(GVSP_TRACE_WARNING,
                       "Delivering incomplete buffer %llu. Missing packets = %i; Trailer revceived = %u",
                       (unsigned long long)c->Receive.BlockId,
                       int(c->Receive.FramePackets) - int(c->Receive.PacketCount), c->Receive.bTrailerReceived);
            Bump(s->Counter.ReceivedBuffersFailed);
            CompleteBuffer(s, c, GX_E_INCOMPLETE_BUFFER);
            continue;
        }
        break;
    }
}

// Caller holds the receive lock. c: the buffer that holds the block.
void RequestResend(GVSP_STREAM* s, GVSP_BUFFER_CONTEXT* c, GVSP_TIMER_TICKCOUNT now, uint64_t block, uint32_t first,
                   uint32_t last, uint32_t packets) {
    if (!s->ResendRequestCallback) {
        GVSP_TRACE(GVSP_TRACE_WARNING, "Not sending resend request due to missing ResendRequestCallback for stream %p.",
                   static_cast<void*>(s));
        return;
    }
    if (!c->Receive.bResendAsked) c->Receive.LastAnswerTick = now;
    c->Receive.bResendAsked = 1;
    c->Receive.LastResendTick = now;
    Bump(s->Counter.ResendRequests);
    Bump(s->Counter.ResendPackets, packets);
    s->ResendRequestCallback(block, s->Receive.ReceiveWindow.ExtendedId ? 1 : 0, first, last, s->pStreamContext);
}

// Caller holds the receive lock: the claimed buffer of a block, or nullptr.
GVSP_BUFFER_CONTEXT* FindClaimed(GVSP_STREAM* s, uint64_t block) {
    if (s->Receive.pCurrent && s->Receive.pCurrent->Receive.BlockId == block) return s->Receive.pCurrent;
    std::lock_guard<std::mutex> queued(s->Queued.Lock);
    for (GVSP_BUFFER_CONTEXT* q = s->Queued.List.pHead; q && q->Receive.BlockId != 0; q = q->pNext)
        if (q->Receive.BlockId == block) return q;
    return nullptr;
}

// Sends the requests for the pending loss and clears it; only blocks that
// own a buffer are asked for, since nothing else could take the packets.
// c: the buffer of the packet's block (or nullptr). Returns true when the
// leader (packet 0) of that block was among the packets asked for.
bool EmitPendingLoss(GVSP_STREAM* s, GVSP_BUFFER_CONTEXT* c, uint64_t block, GVSP_TIMER_TICKCOUNT now) {
    auto& lost = s->Receive.ReceiveWindow.Lost;
    if (lost.ExpectedBlockId == 0) return false;
    bool leaderAsked = false;
    if (lost.ExpectedBlockId == lost.EncounteredBlockId) {
        GVSP_BUFFER_CONTEXT* owner = lost.ExpectedBlockId == block ? c : FindClaimed(s, lost.ExpectedBlockId);
        if (owner && lost.EncounteredPacketId > lost.ExpectedPacketId) {
            RequestResend(s, owner, now, lost.ExpectedBlockId, lost.ExpectedPacketId, lost.EncounteredPacketId - 1,
                          lost.EncounteredPacketId - lost.ExpectedPacketId);
            leaderAsked = lost.ExpectedBlockId == block && lost.ExpectedPacketId == 0;
        }
    } else {
        if (GVSP_BUFFER_CONTEXT* owner = FindClaimed(s, lost.ExpectedBlockId))
            RequestResend(s, owner, now, lost.ExpectedBlockId, lost.ExpectedPacketId, 0xFFFFFFFFu, 1);
        GVSP_BUFFER_CONTEXT* owner = lost.EncounteredBlockId == block ? c : FindClaimed(s, lost.EncounteredBlockId);
        if (owner && lost.EncounteredPacketId != 0) {
            RequestResend(s, owner, now, lost.EncounteredBlockId, 0, lost.EncounteredPacketId - 1,
                          lost.EncounteredPacketId);
            leaderAsked = lost.EncounteredBlockId == block;
        }
    }
    lost.ExpectedBlockId = 0;
    return leaderAsked;
}

// Asks again for every packet the frame in c still misses: the leader, the
// gaps in its payload, and the rest of the block while its trailer is out.
// Runs beyond the first few are merged into one request.
void RequestMissing(GVSP_STREAM* s, GVSP_BUFFER_CONTEXT* c, GVSP_TIMER_TICKCOUNT now) {
    constexpr uint32_t kMaxRequests = 16;
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    const uint64_t block = c->Receive.BlockId;
    const bool trailer = c->Receive.bTrailerReceived != 0;
    const uint32_t last = trailer ? c->Receive.FramePackets : c->Receive.HighestPacketId;
    uint32_t requests = 0, runStart = kNone, mergedStart = kNone, mergedEnd = 0;
    auto emit = [&](uint32_t first, uint32_t end) {
        if (mergedStart != kNone || requests + 1 == kMaxRequests) {
            if (mergedStart == kNone) mergedStart = first;
            mergedEnd = end;
            return;
        }
        ++requests;
        RequestResend(s, c, now, block, first, end, end - first + 1);
    };
    for (uint32_t id = 0; id <= last && id <= c->ReceiveMap.Length; ++id) {
        const bool missing = id == 0 ? !c->Receive.bLeaderReceived : !GvspReceiveMapIsSet(c->ReceiveMap, id);
        if (missing && runStart == kNone)
            runStart = id;
        else if (!missing && runStart != kNone) {
            emit(runStart, id - 1);
            runStart = kNone;
        }
    }
    if (!trailer) {
        // The rest of the block, counted as one packet as the loss detection does.
        const uint32_t first = runStart != kNone ? runStart : last + 1;
        if (mergedStart == kNone) mergedStart = first;
        RequestResend(s, c, now, block, mergedStart, 0xFFFFFFFFu, last + 1 - std::min(last + 1, mergedStart) + 1);
        return;
    }
    if (runStart != kNone) emit(runStart, last);
    if (mergedStart != kNone) RequestResend(s, c, now, block, mergedStart, mergedEnd, mergedEnd - mergedStart + 1);
}

// Caller holds the receive lock.
void PacketTimeoutLocked(GVSP_STREAM* s, GVSP_TIMER_TICKCOUNT now) {
    if (!s->Parameter.bEnableResend.load(std::memory_order_relaxed)) return;
    const int32_t timeout = int32_t(s->Parameter.PacketTimeoutTicks.load(std::memory_order_relaxed));
    GVSP_RECEIVE_WINDOW& window = s->Receive.ReceiveWindow;
    {
        std::lock_guard<std::mutex> queued(s->Queued.Lock);
        for (GVSP_BUFFER_CONTEXT* c = s->Queued.List.pHead; c && c->Receive.BlockId != 0; c = c->pNext) {
            if (FrameComplete(c) || FrameHopeless(c) || TicksSince(now, LastActivity(c)) <= timeout) continue;
            if (c->Receive.bResendAsked) {
                if (c->Receive.ResendRepeats >= GVSP_RESEND_REPEATS) continue;
                ++c->Receive.ResendRepeats;
            }
            GVSP_TRACE(GVSP_TRACE_DETAIL, "Emitting resend (3) for %llu, repeat %u",
                       (unsigned long long)c->Receive.BlockId, c->Receive.ResendRepeats);
            RequestMissing(s, c, now);
        }
    }
    // A silent stream: whatever comes next starts a fresh window.
    if (window.Expected.BlockId != 0 && TicksSince(now, s->Receive.MostRecentArrival) > timeout)
        window.Expected.BlockId = 0;
    // A repeat used up may let a newer frame go.
    s->Receive.DeliverPending = true;
}

bool LooksLikeTestimage(const uint8_t* p, size_t n) {
    if (n < 16) return false;
    int breaks = 0;
    for (size_t i = 1; i < 16; ++i)
        if (uint8_t(p[i - 1] + 1) != p[i]) ++breaks;
    return breaks <= 1;
}

void CopyBytes(GvspCopyPayloadProc copyProc, void* dst, const void* src, size_t n, void* ctx) {
    if (n == 0) return;
    if (copyProc)
        copyProc(dst, src, n, ctx);
    else if (dst != src)
        memcpy(dst, src, n);
}

// Validation before anything moves: false for packets that are dropped as
// failed.
bool PacketIdsValid(const GVSP_PACKET_HEADER& h, size_t payloadSize, uint32_t slot, uint32_t mapLength) {
    if (h.BlockId == 0) return false;
    switch (h.Format) {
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

void ProcessPacketLocked(GVSP_STREAM* s, GVSP_TIMER_TICKCOUNT now, const GVSP_PACKET_HEADER& h, const void* pPayload,
                         size_t payloadSize, GvspCopyPayloadProc copyProc);
}  // namespace

GXSTATUS GvspStreamCreate(void* pStreamContext, GvspResendRequestProc resendCallback, GVSP_STREAM** ppStream) {
    if (!ppStream) return GX_E_INVALID_PARAMETER;
    *ppStream = new (std::nothrow) GVSP_STREAM;
    if (!*ppStream) return GX_E_NO_RESOURCES;
    (*ppStream)->pStreamContext = pStreamContext;
    (*ppStream)->ResendRequestCallback = resendCallback;
    (*ppStream)->Parameter.bEnableResend = resendCallback ? 1 : 0;
    return GX_STATUS_SUCCESS;
}

void GvspStreamDestroy(GVSP_STREAM* pStream) {
    if (!pStream) return;
    GvspBufferPoolDestroy(pStream->Resources.pBufferPool);
    delete pStream;
}

GXSTATUS GvspStreamSetTickSource(GVSP_STREAM* pStream, GvspTickProc tickProc, void* context) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    pStream->TickProc = tickProc ? tickProc : MonotonicTicks;
    pStream->TickContext = context;
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamAllocResources(GVSP_STREAM* pStream, uint32_t maxNrBuffers, size_t maxDataSize, uint32_t packetSize,
                                  bool extendedId) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    const uint32_t size = packetSize & 0xFFFF;
    const uint32_t overhead = extendedId ? GVSP_PACKET_OVERHEAD_EXTENDED : GVSP_PACKET_OVERHEAD_STANDARD;
    if (size < overhead) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Requested packet size is less than the size of required header information.");
        return GX_E_INVALID_PARAMETER;
    }
    GvspStreamStatisticReset(pStream);
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    if (pStream->Resources.pBufferPool) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Resources already allocated.");
        return GX_E_NO_RESOURCES;
    }
    GVSP_BUFFER_POOL* pool = nullptr;
    const GXSTATUS status = GvspBufferPoolCreate(&pool, maxNrBuffers, maxDataSize, size - overhead);
    if (status != GX_STATUS_SUCCESS) return status;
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

GXSTATUS GvspStreamFreeResources(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    pStream->Completed.List.Clear();
    pStream->Queued.List.Clear();
    pStream->Receive.pCurrent = nullptr;
    if (pStream->Completed.Event) ResetWaitObject(pStream->Completed.Event);
    pStream->Completed.Event = nullptr;
    pStream->Resources.PacketPayloadSize = 0;
    GvspBufferPoolDestroy(pStream->Resources.pBufferPool);
    pStream->Resources.pBufferPool = nullptr;
    return GX_STATUS_SUCCESS;
}

bool GvspStreamIsExtendedId(GVSP_STREAM* pStream) { return pStream && pStream->ExtendedId.load(); }

uint32_t GvspStreamGetPacketPayloadSize(GVSP_STREAM* pStream) {
    if (!pStream) return 0;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    return pStream->Resources.PacketPayloadSize;
}

GXSTATUS GvspStreamRegisterEvent(GVSP_STREAM* pStream, WaitObject_t waitObject) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    pStream->Completed.Event = waitObject;
    if (waitObject && !pStream->Completed.List.Empty()) SignalWaitObject(waitObject);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamAttach(GVSP_STREAM* pStream, void* pLeader, size_t leaderSize, void* pData, size_t dataSize,
                          void* pTrailer, size_t trailerSize, void* userContext, GVSP_BUFFER_HANDLE* pHandle) {
    if (!pStream || !pHandle) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    if (!pStream->Resources.pBufferPool) return GX_E_INVALID_PARAMETER;
    if (!GvspBufferPoolFits(pStream->Resources.pBufferPool, dataSize)) {
        // A buffer announced after the resources were allocated: the pool grows while
        // the acquisition runs. The receive thread reads its size under the other locks.
        std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
        std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
        std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
        const GXSTATUS status = GvspBufferPoolReserve(pStream->Resources.pBufferPool, dataSize);
        if (status != GX_STATUS_SUCCESS) return status;
    }
    return GvspBufferPoolAttach(pStream->Resources.pBufferPool, pLeader, leaderSize, pData, dataSize, pTrailer,
                                trailerSize, userContext, pHandle);
}

GXSTATUS GvspStreamDetach(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    if (!pStream->Resources.pBufferPool) return GX_E_INVALID_PARAMETER;
    return GvspBufferPoolDetach(pStream->Resources.pBufferPool, handle);
}

GXSTATUS GvspStreamQueue(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> resources(pStream->Resources.Lock);
    GVSP_BUFFER_CONTEXT* c = nullptr;
    if (!pStream->Resources.pBufferPool ||
        GvspBufferPoolGetContext(pStream->Resources.pBufferPool, handle, &c) != GX_STATUS_SUCCESS) {
        GVSP_TRACE(GVSP_TRACE_FAILURE, "Failed to obtain context for buffer handle %u.", handle);
        return GX_E_INVALID_PARAMETER;
    }
    if (c->State.load(std::memory_order_acquire) != BUFFER_STATE_ATTACHED) {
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

GXSTATUS GvspStreamRetrieve(GVSP_STREAM* pStream, GVSP_RETRIEVED_BUFFER* pBuffer) {
    if (!pStream || !pBuffer) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> completed(pStream->Completed.Lock);
    GVSP_BUFFER_CONTEXT* c = pStream->Completed.List.pHead;
    if (!c) return GX_STATUS_FALSE;
    pStream->Completed.List.Remove(c);
    pBuffer->UserContext = c->User.UserContext;
    pBuffer->LeaderLength = c->User.Leader.Length;
    pBuffer->DataLength = c->User.Data.Length;
    pBuffer->TrailerLength = c->User.Trailer.Length;
    pBuffer->BlockId = c->Receive.BlockId;
    pBuffer->CompletionStatus = c->Receive.CompletionStatus;
    pBuffer->DataBytesReceived = c->Receive.BytesStored;
    pBuffer->PacketsReceived = c->Receive.PacketCount;
    c->State.store(BUFFER_STATE_ATTACHED, std::memory_order_release);
    if (pStream->Completed.List.Empty() && pStream->Completed.Event) ResetWaitObject(pStream->Completed.Event);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamGetBuffer(GVSP_STREAM* pStream, void** pUserContext, size_t* pLeaderLength, size_t* pDataLength,
                             size_t* pTrailerLength, uint64_t* pBlockId, GXSTATUS* pCompletionStatus,
                             size_t* pDataFilled) {
    GVSP_RETRIEVED_BUFFER b{};
    const GXSTATUS status = GvspStreamRetrieve(pStream, &b);
    if (status != GX_STATUS_SUCCESS) return status;
    if (pUserContext) *pUserContext = b.UserContext;
    if (pLeaderLength) *pLeaderLength = b.LeaderLength;
    if (pDataLength) *pDataLength = b.DataLength;
    if (pTrailerLength) *pTrailerLength = b.TrailerLength;
    if (pBlockId) *pBlockId = b.BlockId;
    if (pCompletionStatus) *pCompletionStatus = b.CompletionStatus;
    if (pDataFilled) *pDataFilled = size_t(b.DataBytesReceived);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamFlush(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    {
        std::lock_guard<std::mutex> queued(pStream->Queued.Lock);
        while (GVSP_BUFFER_CONTEXT* c = pStream->Queued.List.pHead) CompleteBuffer(pStream, c, GX_E_BUFFER_CANCELLED);
    }
    // Whatever arrives next starts afresh, even a block id seen before.
    ResetReception(pStream);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamOnBadDatagram(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    Bump(pStream->Counter.ReceivedPacketsTotal);
    Bump(pStream->Counter.ReceivedPacketsFailed);
    return GX_STATUS_SUCCESS;
}

namespace {
// Caller holds the receive lock. Handles one decoded packet; frames that
// may have ended are left to the next delivery (DeliverPending).
void ProcessPacketLocked(GVSP_STREAM* s, GVSP_TIMER_TICKCOUNT now, const GVSP_PACKET_HEADER& h, const void* pPayload,
                         size_t payloadSize, GvspCopyPayloadProc copyProc) {
    Bump(s->Counter.ReceivedPacketsTotal);
    GVSP_BUFFER_POOL* pool = s->Resources.pBufferPool;
    if (!pool || !s->Receive.Open) return;
    GVSP_RECEIVE_WINDOW& window = s->Receive.ReceiveWindow;
    const bool ext = window.ExtendedId;
    const uint32_t slot = s->Resources.PacketPayloadSize;
    const uint32_t mapLength = pool->NrBuffers ? pool->Contexts[0].ReceiveMap.Length : 0;
    const bool resend = s->Parameter.bEnableResend.load(std::memory_order_relaxed) != 0;

    if (h.ExtendedId != ext) {
        Bump(s->Counter.ReceivedPacketsFailed);
        return;
    }
    if (h.Status & GVSP_STATUS_ERROR_BIT) {
        // The device cannot deliver (part of) this block, typically its answer
        // to a resend: the frame will not complete, so end it now.
        Bump(s->Counter.ReceivedPacketsFailed);
        if (h.BlockId != 0)
            if (GVSP_BUFFER_CONTEXT* c = FindClaimed(s, h.BlockId)) {
                c->Receive.bFailed = 1;
                s->Receive.DeliverPending = true;
            }
        return;
    }
    if (h.Format != GVSP_PACKETFORMAT_LEADER && h.Format != GVSP_PACKETFORMAT_PAYLOAD &&
        h.Format != GVSP_PACKETFORMAT_TRAILER) {
        GVSP_TRACE(GVSP_TRACE_WARNING, "Unknown packet format %u encountered.", h.Format);
        return;
    }
    if (!PacketIdsValid(h, payloadSize, slot, mapLength)) {
        if (h.BlockId == 0) GVSP_TRACE(GVSP_TRACE_WARNING, "Block ID 0 encountered.");
        Bump(s->Counter.ReceivedPacketsFailed);
        if (h.Format == GVSP_PACKETFORMAT_TRAILER && h.BlockId != 0 && h.PacketId != 0)
            // The frame is larger than any buffer: end it now.
            if (GVSP_BUFFER_CONTEXT* c = FindClaimed(s, h.BlockId)) {
                c->Receive.bOverflow = 1;
                s->Receive.DeliverPending = true;
            }
        return;
    }

    // A leader far behind everything seen, or one of block 1 behind it, means
    // the device started over (restart, id reset): begin a fresh window rather
    // than treat it as late. Only a leader, never its status-flagged resend:
    // a late answer to a resend request is just as far behind and must not
    // claim a buffer.
    const uint64_t reference = window.Expected.BlockId ? window.Expected.BlockId : s->Receive.LastClaimedBlockId;
    if (reference && h.Format == GVSP_PACKETFORMAT_LEADER && h.Status == 0) {
        const int64_t behind = -GvspBlockDistance(h.BlockId, reference, ext);
        if (behind > int64_t(pool->NrBuffers) || (h.BlockId == 1 && behind > 0)) ResetReception(s);
    }

    const bool isNew = window.Expected.BlockId == 0 || GvspBlockDistance(h.BlockId, window.Expected.BlockId, ext) > 0 ||
                       (h.BlockId == window.Expected.BlockId && h.PacketId >= window.Expected.PacketId);
    s->Receive.MostRecentArrival = now;

    const uint32_t dropNth = s->Parameter.DropEveryNthPayloadPacket.load(std::memory_order_relaxed);
    if (dropNth && isNew && h.Format == GVSP_PACKETFORMAT_PAYLOAD && h.PacketId % dropNth == 0) return;

    if (!GvspReceiveWindowOnPacket(window, h.BlockId, h.PacketId, h.Format))
        GVSP_TRACE(GVSP_TRACE_DETAIL, "Duplicate packet received %llu:%lu (%llu:%lu)", (unsigned long long)h.BlockId,
                   (unsigned long)h.PacketId, (unsigned long long)window.Expected.BlockId,
                   (unsigned long)window.Expected.PacketId);

    // Find the buffer: the current frame's is at hand; otherwise walk the
    // claimed buffers at the head of the queue, up to the first empty one.
    GVSP_BUFFER_CONTEXT* c = nullptr;
    bool freshClaim = false;
    if (s->Receive.pCurrent && s->Receive.pCurrent->Receive.BlockId == h.BlockId)
        c = s->Receive.pCurrent;
    else {
        std::lock_guard<std::mutex> queued(s->Queued.Lock);
        GVSP_BUFFER_CONTEXT* empty = nullptr;
        for (GVSP_BUFFER_CONTEXT* q = s->Queued.List.pHead; q; q = q->pNext) {
            if (q->Receive.BlockId == h.BlockId) {
                c = q;
                break;
            }
            if (q->Receive.BlockId == 0) {
                empty = q;
                break;
            }
        }
        const uint64_t last = s->Receive.LastClaimedBlockId;
        if (!c && (last == 0 || GvspBlockDistance(h.BlockId, last, ext) > 0)) {
            // The first packet of a new block claims the next buffer, even
            // when its leader was lost; but right after the gate opened the
            // block may have begun before, and only a leader proves it did not.
            // Without resend it ends the frames before it.
            const bool leader = h.Format == GVSP_PACKETFORMAT_LEADER && h.Status == 0;
            if (s->Receive.AwaitLeader && leader) s->Receive.AwaitLeader = false;
            s->Receive.LastClaimedBlockId = h.BlockId;
            s->Receive.DeliverPending = true;
            s->Receive.pCurrent = s->Receive.AwaitLeader ? nullptr : empty;
            if (s->Receive.AwaitLeader) {
                GVSP_TRACE(GVSP_TRACE_DETAIL, "Block %llu began before the reception opened.",
                           (unsigned long long)h.BlockId);
            } else if (empty) {
                c = empty;
                c->Receive.BlockId = h.BlockId;
                freshClaim = true;
            } else {
                Bump(s->Counter.Underruns);
                GVSP_TRACE(GVSP_TRACE_WARNING, "Underrun %llu.", (unsigned long long)h.BlockId);
            }
        } else if (c && h.BlockId == last)
            s->Receive.pCurrent = c;
    }

    if (c) {
        c->Receive.MostRecentArrival = now;
        // A packet behind the sequence after a request: an answer is coming.
        if (!isNew && c->Receive.bResendAsked) c->Receive.LastAnswerTick = now;
        auto& user = c->User;
        switch (h.Format) {
            case GVSP_PACKETFORMAT_LEADER:
                if (c->Receive.bLeaderReceived) {
                    GVSP_TRACE(GVSP_TRACE_WARNING, "Empty buffer required (Duplicated leader ?).");
                    break;
                }
                c->Receive.bLeaderReceived = 1;
                user.Leader.Length =
                    payloadSize < user.Leader.UserBufferSize ? payloadSize : user.Leader.UserBufferSize;
                CopyBytes(copyProc, user.Leader.pUserBuffer, pPayload, user.Leader.Length, user.UserContext);
                // The last packet of a frame whose leader came late.
                if (c->Receive.bTrailerReceived) s->Receive.DeliverPending = true;
                break;
            case GVSP_PACKETFORMAT_PAYLOAD: {
                if (c->Receive.bTrailerReceived && h.PacketId > c->Receive.FramePackets) {
                    Bump(s->Counter.ReceivedPacketsFailed);  // past the end its trailer announced
                    break;
                }
                if (!GvspReceiveMapMark(c->ReceiveMap, h.PacketId)) break;  // duplicate
                const uint64_t offset = uint64_t(h.PacketId - 1) * slot;
                const uint64_t area = user.Data.UserBufferSize;
                uint64_t n = payloadSize;
                if (offset + n > area) {
                    // The frame is larger than this buffer: it can only end incomplete.
                    c->Receive.bOverflow = 1;
                    s->Receive.DeliverPending = true;
                    n = offset < area ? area - offset : 0;
                }
                if (n) {
                    CopyBytes(copyProc, static_cast<uint8_t*>(user.Data.pUserBuffer) + offset, pPayload, size_t(n),
                              user.UserContext);
                    if (offset + n > user.Data.Length) user.Data.Length = size_t(offset + n);
                    c->Receive.BytesStored += n;
                }
                ++c->Receive.PacketCount;
                if (h.PacketId > c->Receive.HighestPacketId) c->Receive.HighestPacketId = h.PacketId;
                if (s->Parameter.bCheckTestimage.load(std::memory_order_relaxed) && h.PacketId == 1)
                    user.IsTestimage = LooksLikeTestimage(static_cast<const uint8_t*>(pPayload), payloadSize);
                // A late packet that may complete its frame.
                if (c->Receive.bTrailerReceived && c->Receive.PacketCount >= c->Receive.FramePackets)
                    s->Receive.DeliverPending = true;
                break;
            }
            case GVSP_PACKETFORMAT_TRAILER:
                if (c->Receive.bTrailerReceived) break;
                c->Receive.bTrailerReceived = 1;
                c->Receive.FramePackets = h.PacketId - 1;
                user.RequiredPackets = c->Receive.FramePackets;
                // Packets stored beyond the count the trailer gives make the frame
                // inconsistent.
                if (c->Receive.HighestPacketId > c->Receive.FramePackets) c->Receive.bFailed = 1;
                user.Trailer.Length =
                    payloadSize < user.Trailer.UserBufferSize ? payloadSize : user.Trailer.UserBufferSize;
                CopyBytes(copyProc, user.Trailer.pUserBuffer, pPayload, user.Trailer.Length, user.UserContext);
                s->Receive.DeliverPending = true;
                break;
        }
    }

    if (resend) {
        const bool leaderAsked = EmitPendingLoss(s, c, h.BlockId, now);
        if (c && freshClaim && h.Format != GVSP_PACKETFORMAT_LEADER && !leaderAsked)
            RequestResend(s, c, now, h.BlockId, 0, 0, 1);
    } else
        window.Lost.ExpectedBlockId = 0;
}

// Caller holds the receive lock. Where the next count datagrams go when they
// are the packets that follow in the current frame.
void PredictLocked(GVSP_STREAM* s, unsigned count) {
    GVSP_PLACEMENT* placement = s->Receive.Placement;
    for (unsigned i = 0; i < count; ++i) placement[i] = GVSP_PLACEMENT{nullptr, 0};
    const GVSP_BUFFER_CONTEXT* c = s->Receive.pCurrent;
    const GVSP_RECEIVE_WINDOW& window = s->Receive.ReceiveWindow;
    const uint32_t slot = s->Resources.PacketPayloadSize;
    if (!c || slot == 0 || window.Expected.BlockId == 0 || c->Receive.BlockId != window.Expected.BlockId ||
        window.Expected.PacketId == 0 || s->Parameter.DropEveryNthPayloadPacket.load(std::memory_order_relaxed) ||
        !c->User.Data.pUserBuffer)
        return;
    const uint64_t area = c->User.Data.UserBufferSize;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t id = window.Expected.PacketId + i;
        if (id > c->ReceiveMap.Length || (c->Receive.bTrailerReceived && id > c->Receive.FramePackets) ||
            GvspReceiveMapIsSet(c->ReceiveMap, id))
            return;
        const uint64_t offset = uint64_t(id - 1) * slot;
        if (offset >= area) return;
        placement[i].pPlace = static_cast<uint8_t*>(c->User.Data.pUserBuffer) + offset;
        placement[i].Capacity = size_t(std::min<uint64_t>(slot, area - offset));
        s->Receive.Target[i] = {c->Receive.BlockId, id};
    }
}

// Caller holds the receive lock.
void DeadlinesLocked(GVSP_STREAM* s, GVSP_TIMER_TICKCOUNT now) {
    s->Receive.LastDeadlineCheck = now;
    PacketTimeoutLocked(s, now);
    DeliverLocked(s, now);
}
}  // namespace

GXSTATUS GvspStreamOnNetworkPacket(GVSP_STREAM* pStream, const void* pHeader, const void* pPayload, size_t payloadSize,
                                   GvspCopyPayloadProc copyProc) {
    if (!pStream || !pHeader || (!pPayload && payloadSize)) return GX_E_INVALID_PARAMETER;
    GVSP_STREAM* s = pStream;
    std::lock_guard<std::mutex> receive(s->Receive.Lock);
    const GVSP_TIMER_TICKCOUNT now = s->TickProc(s->TickContext);
    const GVSP_PACKET_HEADER h =
        GvspDecodeHeader(static_cast<const uint8_t*>(pHeader), s->Receive.ReceiveWindow.ExtendedId);
    ProcessPacketLocked(s, now, h, pPayload, payloadSize, copyProc);
    if (s->Receive.DeliverPending) DeliverLocked(s, now);
    return GX_STATUS_SUCCESS;
}

namespace {
// Caller holds the receive lock. Handles n received datagrams (placed as
// predicted in s->Receive.Placement, or all in their own areas when
// placement is nullptr), then delivers and checks the deadlines.
void HandleBatchLocked(GVSP_STREAM* s, GVSP_TIMER_TICKCOUNT now, const GVSP_PLACEMENT* placement,
                       GVSP_DATAGRAM* datagram, unsigned n) {
    const bool ext = s->Receive.ReceiveWindow.ExtendedId;
    const size_t headerSize = GvspHeaderSize(ext);
    // Once one datagram is not where it was predicted, those after it may sit
    // in the places its own payload belongs to: from there on every placed
    // payload is first gathered into the receiver's area.
    bool gathered = placement == nullptr;
    for (unsigned i = 0; i < n; ++i) {
        const GVSP_DATAGRAM& d = datagram[i];
        if (d.Length < headerSize) continue;
        const size_t payloadSize = d.Length - headerSize;
        const GVSP_PACKET_HEADER h = GvspDecodeHeader(d.pArea, ext);
        if (!gathered && placement[i].pPlace) {
            const GVSP_PLACEMENT& p = placement[i];
            if (h.ExtendedId == ext && !(h.Status & GVSP_STATUS_ERROR_BIT) && h.Format == GVSP_PACKETFORMAT_PAYLOAD &&
                h.BlockId == s->Receive.Target[i].BlockId && h.PacketId == s->Receive.Target[i].PacketId &&
                payloadSize <= p.Capacity) {
                ProcessPacketLocked(s, now, h, p.pPlace, payloadSize, nullptr);
                continue;
            }
            for (unsigned j = i; j < n; ++j)
                if (placement[j].pPlace && datagram[j].Length > headerSize)
                    memcpy(datagram[j].pArea + headerSize, placement[j].pPlace,
                           std::min(datagram[j].Length - headerSize, placement[j].Capacity));
            gathered = true;
        }
        ProcessPacketLocked(s, now, h, d.pArea + headerSize, payloadSize, nullptr);
    }
    if (s->Receive.DeliverPending) DeliverLocked(s, now);
    if (now != s->Receive.LastDeadlineCheck && s->Resources.pBufferPool) DeadlinesLocked(s, now);
}
}  // namespace

GXSTATUS GvspStreamReceiveBatch(GVSP_STREAM* pStream, unsigned count, GvspReceiveProc receiveProc, void* context,
                                unsigned* pReceived) {
    if (pReceived) *pReceived = 0;
    if (!pStream || !receiveProc || count == 0 || count > GVSP_MAX_BATCH) return GX_E_INVALID_PARAMETER;
    GVSP_STREAM* s = pStream;
    std::lock_guard<std::mutex> receive(s->Receive.Lock);
    const GVSP_TIMER_TICKCOUNT now = s->TickProc(s->TickContext);
    PredictLocked(s, count);
    const unsigned n = std::min(receiveProc(s->Receive.Placement, s->Receive.Datagram, count, context), count);
    HandleBatchLocked(s, now, s->Receive.Placement, s->Receive.Datagram, n);
    if (pReceived) *pReceived = n;
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamOnNetworkBatch(GVSP_STREAM* pStream, GVSP_DATAGRAM* datagrams, unsigned count) {
    if (!pStream || (!datagrams && count)) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    HandleBatchLocked(pStream, pStream->TickProc(pStream->TickContext), nullptr, datagrams, count);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamOnNetworkBatchFromEpoch(GVSP_STREAM* pStream, GVSP_DATAGRAM* datagrams, unsigned count,
                                           uint32_t epoch, const int64_t* arrivalNs) {
    if (!pStream || (!datagrams && count)) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    if (epoch != pStream->ReceptionEpoch.load()) {
        const size_t headerSize = GvspHeaderSize(pStream->Receive.ReceiveWindow.ExtendedId);
        const int64_t openedAt = pStream->Receive.OpenedAtNs;
        for (unsigned i = 0; i < count; ++i) {
            const bool before = !arrivalNs || (arrivalNs[i] >= 0 && openedAt >= 0 && arrivalNs[i] < openedAt);
            if (!before) continue;
            if (datagrams[i].Length >= headerSize) Bump(pStream->Counter.ReceivedPacketsTotal);
            datagrams[i].Length = 0;
        }
    }
    HandleBatchLocked(pStream, pStream->TickProc(pStream->TickContext), nullptr, datagrams, count);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamOpenReception(GVSP_STREAM* pStream, GvspDrainProc drainProc, void* context) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    int64_t openedAt = -1;
    // What arrived before the opening is read here, before the new epoch, so nothing
    // received from now on can be older than the opening.
    if (drainProc) Bump(pStream->Counter.ReceivedPacketsTotal, drainProc(context, &openedAt));
    pStream->Receive.OpenedAtNs = openedAt;
    pStream->ReceptionEpoch.fetch_add(1);
    ResetReception(pStream);
    pStream->Receive.Open = true;
    pStream->Receive.AwaitLeader = true;
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamCloseReception(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    pStream->Receive.Open = false;
    ResetReception(pStream);
    return GX_STATUS_SUCCESS;
}

bool GvspStreamIsReceptionOpen(GVSP_STREAM* pStream) {
    if (!pStream) return false;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    return pStream->Receive.Open;
}

uint32_t GvspStreamReceptionEpoch(GVSP_STREAM* pStream) { return pStream ? pStream->ReceptionEpoch.load() : 0; }

GXSTATUS GvspStreamCheckDeadlines(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    if (pStream->Resources.pBufferPool) DeadlinesLocked(pStream, pStream->TickProc(pStream->TickContext));
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamGetNextDeadline(GVSP_STREAM* pStream, uint32_t* pMs) {
    if (!pStream || !pMs) return GX_E_INVALID_PARAMETER;
    GVSP_STREAM* s = pStream;
    *pMs = GVSP_NO_DEADLINE;
    std::lock_guard<std::mutex> receive(s->Receive.Lock);
    if (!s->Resources.pBufferPool) return GX_STATUS_SUCCESS;
    const GVSP_TIMER_TICKCOUNT now = s->TickProc(s->TickContext);
    const uint32_t timeout = s->Parameter.PacketTimeoutTicks.load(std::memory_order_relaxed);
    const uint32_t retention = s->Parameter.FrameRetentionTicks.load(std::memory_order_relaxed);
    const bool resend = s->Parameter.bEnableResend.load(std::memory_order_relaxed) != 0;
    // Each check fires once more than its time has passed; spans up to
    // GVSP_MAX_TIMEOUT_MS, so the sum is taken in 64 bits.
    auto after = [&](GVSP_TIMER_TICKCOUNT since, uint32_t span) {
        const int64_t left = int64_t(span) + 1 - TicksSince(now, since);
        *pMs = uint32_t(std::min<int64_t>(*pMs, std::max<int64_t>(left, 0)));
    };
    if (resend && s->Receive.ReceiveWindow.Expected.BlockId != 0) after(s->Receive.MostRecentArrival, timeout);
    std::lock_guard<std::mutex> queued(s->Queued.Lock);
    for (const GVSP_BUFFER_CONTEXT* c = s->Queued.List.pHead; c && c->Receive.BlockId != 0; c = c->pNext) {
        const bool head = c == s->Queued.List.pHead;
        if (head && (FrameComplete(c) || FrameHopeless(c) || (!resend && LaterFrameArrived(s, c)))) {
            *pMs = 0;  // deliverable now
            break;
        }
        if (FrameComplete(c) || FrameHopeless(c)) continue;  // waits only for the frames before it
        // Only the head is given up (retention, budget spent); the frames behind it
        // are judged in the same pass once it goes, so their own ends change nothing
        // before. Repeats are asked for any frame.
        const bool spent = c->Receive.bResendAsked && c->Receive.ResendRepeats >= GVSP_RESEND_REPEATS;
        if (head) after(c->Receive.MostRecentArrival, retention);
        if (!resend) continue;
        if (!spent)
            after(LastActivity(c), timeout);
        else if (head)
            after(Later(LastActivity(c), c->Receive.MostRecentArrival), timeout);
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamHandlePacketTimeout(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    if (pStream->Resources.pBufferPool) PacketTimeoutLocked(pStream, pStream->TickProc(pStream->TickContext));
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamDeliverBuffers(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    std::lock_guard<std::mutex> receive(pStream->Receive.Lock);
    DeliverLocked(pStream, pStream->TickProc(pStream->TickContext));
    return GX_STATUS_SUCCESS;
}

#define GVSP_GETTER(name, expr)                                  \
    GXSTATUS name(GVSP_STREAM* pStream, uint32_t* pValue) {      \
        if (!pStream || !pValue) return GX_E_INVALID_PARAMETER;  \
        *pValue = pStream->expr.load(std::memory_order_relaxed); \
        return GX_STATUS_SUCCESS;                                \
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

GXSTATUS GvspStreamSetEnableResend(GVSP_STREAM* pStream, uint32_t value) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    if (value && !pStream->ResendRequestCallback) return GX_E_NO_RESOURCES;
    pStream->Parameter.bEnableResend.store(value ? 1 : 0);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetPacketTimeout(GVSP_STREAM* pStream, uint32_t value) {
    if (!pStream || value > GVSP_MAX_TIMEOUT_MS) return GX_E_INVALID_PARAMETER;
    pStream->Parameter.PacketTimeoutTicks.store(value ? value : 1);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetFrameRetention(GVSP_STREAM* pStream, uint32_t value) {
    if (!pStream || value > GVSP_MAX_TIMEOUT_MS) return GX_E_INVALID_PARAMETER;
    pStream->Parameter.FrameRetentionTicks.store(value);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetDropEveryNthPayloadPacket(GVSP_STREAM* pStream, uint32_t value) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    pStream->Parameter.DropEveryNthPayloadPacket.store(value);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamSetCheckTestimage(GVSP_STREAM* pStream, uint32_t value) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    pStream->Parameter.bCheckTestimage.store(value ? 1 : 0);
    return GX_STATUS_SUCCESS;
}

GXSTATUS GvspStreamStatisticReset(GVSP_STREAM* pStream) {
    if (!pStream) return GX_E_INVALID_PARAMETER;
    for (GvspCounter* c :
         {&pStream->Counter.ReceivedBuffersTotal, &pStream->Counter.ReceivedBuffersFailed, &pStream->Counter.Underruns,
          &pStream->Counter.ReceivedPacketsTotal, &pStream->Counter.ReceivedPacketsFailed,
          &pStream->Counter.ResendRequests, &pStream->Counter.ResendPackets})
        c->store(0, std::memory_order_relaxed);
    return GX_STATUS_SUCCESS;
}
