#pragma once
// The pool of buffer contexts: caller memory (leader, data, trailer areas)
// with its reassembly state. A handle is the context's index.

#include "GvspReceiveMap.h"
#include "gxapi/GxTypes.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <deque>

typedef uint32_t GVSP_BUFFER_HANDLE;
typedef uint32_t GVSP_TIMER_TICKCOUNT;  // monotonic milliseconds, compared by signed difference

enum GVSP_BUFFER_CONTEXT_STATE {
    BUFFER_STATE_FREE = 0,
    BUFFER_STATE_ATTACHED = 1,
    BUFFER_STATE_QUEUED = 2,
    BUFFER_STATE_COMPLETED = 3,
};

struct GVSP_BUFFER_CONTEXT_MEMBLOCK {
    void* pUserBuffer;
    size_t UserBufferSize;
    size_t Length;  // bytes filled
};

struct GVSP_BUFFER_CONTEXT {
    // Read by consumer threads under different locks than the ones it is
    // written under, hence atomic.
    std::atomic<GVSP_BUFFER_CONTEXT_STATE> State{BUFFER_STATE_FREE};
    GVSP_RECEIVE_MAP ReceiveMap;
    // Free stack uses pNext only; the queued and completed FIFOs both links.
    GVSP_BUFFER_CONTEXT* pNext;
    GVSP_BUFFER_CONTEXT* pPrev;
    GVSP_BUFFER_HANDLE Handle;

    struct {
        void* UserContext;
        GVSP_BUFFER_CONTEXT_MEMBLOCK Leader, Data, Trailer;
        uint32_t RequiredPackets;  // payload packets of a frame that fills the data area
        uint32_t IsTestimage;
    } User;

    // Cleared each time the buffer is queued.
    struct {
        GXSTATUS CompletionStatus;
        uint64_t BlockId;  // 0 while the buffer holds no frame
        uint32_t bLeaderReceived;
        uint32_t bTrailerReceived;
        uint32_t FramePackets;     // payload packets of this frame, from its trailer
        uint32_t PacketCount;      // distinct payload packets stored
        uint32_t HighestPacketId;  // highest payload packet id stored
        uint64_t BytesStored;      // payload bytes copied into the data area
        uint32_t bOverflow;        // a packet did not fit the data area
        uint32_t bFailed;          // the device reported an error for this frame
        GVSP_TIMER_TICKCOUNT MostRecentArrival;
        uint32_t bResendAsked;   // packets of this frame were asked for again
        uint32_t ResendRepeats;  // requests repeated because earlier ones went unanswered
        GVSP_TIMER_TICKCOUNT LastResendTick;
        GVSP_TIMER_TICKCOUNT LastAnswerTick;  // last packet that came after a request, late in sequence
    } Receive;
};

struct GVSP_BUFFER_POOL {
    GVSP_BUFFER_CONTEXT* FreeList;
    uint32_t NrBuffers;
    size_t MaxDataSize;
    uint32_t PayloadSize;
    // Grows at the back only, so a context never moves while the pool lives.
    std::deque<GVSP_BUFFER_CONTEXT> Contexts;
};

// 0, or 0xE100001D on allocation failure (nothing left allocated).
GXSTATUS GvspBufferPoolCreate(GVSP_BUFFER_POOL** ppPool, uint32_t maxNrBuffers, size_t maxDataSize,
                              uint32_t payloadSize);
void GvspBufferPoolDestroy(GVSP_BUFFER_POOL* pPool);
GXSTATUS GvspBufferPoolAttach(GVSP_BUFFER_POOL* pPool, void* pLeader, size_t leaderSize, void* pData, size_t dataSize,
                              void* pTrailer, size_t trailerSize, void* userContext, GVSP_BUFFER_HANDLE* pHandle);
// True when a buffer of dataSize bytes can be attached without growing the pool.
bool GvspBufferPoolFits(const GVSP_BUFFER_POOL* pPool, size_t dataSize);
// Grows the pool so that a buffer of dataSize bytes can be attached: a free
// context, and receive maps (of every context, so all keep one length) for
// the packet ids of dataSize bytes. Contexts in use keep their place and
// their marks. 0, or 0xE100001D with the pool unchanged.
GXSTATUS GvspBufferPoolReserve(GVSP_BUFFER_POOL* pPool, size_t dataSize);
GXSTATUS GvspBufferPoolDetach(GVSP_BUFFER_POOL* pPool, GVSP_BUFFER_HANDLE handle);
GXSTATUS GvspBufferPoolGetContext(GVSP_BUFFER_POOL* pPool, GVSP_BUFFER_HANDLE handle, GVSP_BUFFER_CONTEXT** ppContext);

// Payload packets needed to fill dataSize bytes (0 for payload size 0).
uint32_t GvspRequiredPackets(size_t dataSize, uint32_t payloadSize);
