#pragma once
// GVSP reassembly: places leader, payload and trailer packets into queued
// caller buffers by block and packet id, asks for lost packets through a
// resend callback, completes buffers strictly in queue order and gives up on
// incomplete ones after the frame retention time. Independent of sockets and
// threads; the receive thread is the only caller of the packet, timeout and
// delivery functions, consumer threads call the rest concurrently.
//
// Four locks, always nested in this order: resources, receive, queued,
// completed.

#include "GvspBufferPool.h"
#include "GvspPacket.h"
#include "WaitObject.h"
#include "gxapi/GxTypes.h"

#include <cstddef>
#include <cstdint>

struct GVSP_STREAM;

// Asks the device again for packets first..last of a block; last 0xFFFFFFFF
// means the rest of the block.
typedef void (*GvspResendRequestProc)(uint64_t blockId, int extendedId, uint32_t firstPacketId, uint32_t lastPacketId,
                                      void* context);
// Copies packet bytes into caller memory.
typedef void (*GvspCopyPayloadProc)(void* destination, const void* source, size_t byteCount, void* bufferContext);
// Monotonic milliseconds; replaceable so time-outs can be tested without waiting.
typedef GVSP_TIMER_TICKCOUNT (*GvspTickProc)(void* context);

GXSTATUS GvspStreamCreate(void* pStreamContext, GvspResendRequestProc resendCallback, GVSP_STREAM** ppStream);
void GvspStreamDestroy(GVSP_STREAM* pStream);
GXSTATUS GvspStreamSetTickSource(GVSP_STREAM* pStream, GvspTickProc tickProc, void* context);

GXSTATUS GvspStreamAllocResources(GVSP_STREAM* pStream, uint32_t maxNrBuffers, size_t maxDataSize, uint32_t packetSize,
                                  bool extendedId);
GXSTATUS GvspStreamFreeResources(GVSP_STREAM* pStream);
bool GvspStreamIsExtendedId(GVSP_STREAM* pStream);
// Payload bytes per packet (0 without resources).
uint32_t GvspStreamGetPacketPayloadSize(GVSP_STREAM* pStream);

GXSTATUS GvspStreamRegisterEvent(GVSP_STREAM* pStream, WaitObject_t waitObject);
GXSTATUS GvspStreamAttach(GVSP_STREAM* pStream, void* pLeader, size_t leaderSize, void* pData, size_t dataSize,
                          void* pTrailer, size_t trailerSize, void* userContext, GVSP_BUFFER_HANDLE* pHandle);
GXSTATUS GvspStreamDetach(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle);
GXSTATUS GvspStreamQueue(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle);
GXSTATUS GvspStreamGetBuffer(GVSP_STREAM* pStream, void** pUserContext, size_t* pLeaderLength, size_t* pDataLength,
                             size_t* pTrailerLength, uint64_t* pBlockId, GXSTATUS* pCompletionStatus,
                             size_t* pDataFilled = nullptr);
GXSTATUS GvspStreamFlush(GVSP_STREAM* pStream);

// A retrieved buffer with what its frame actually brought, for incomplete
// frames too: LeaderLength is 0 when the leader never came, DataLength is the
// extent of the data area written, DataBytesReceived the payload bytes
// actually stored in it (less than DataLength when packets in between are
// missing).
struct GVSP_RETRIEVED_BUFFER {
    void* UserContext;
    size_t LeaderLength;
    size_t DataLength;
    size_t TrailerLength;
    uint64_t BlockId;
    GXSTATUS CompletionStatus;
    uint64_t DataBytesReceived;
    uint32_t PacketsReceived;  // distinct payload packets stored
};
// Takes the oldest completed buffer, like GvspStreamGetBuffer.
GXSTATUS GvspStreamRetrieve(GVSP_STREAM* pStream, GVSP_RETRIEVED_BUFFER* pBuffer);

// Unanswered resend requests of a frame are repeated after every packet
// timeout without an answer, at most this many times; each request's time
// counts from when it was sent, postponed only by answers and, while the
// frame's trailer is still out, by its own packets. A frame that
// cannot complete any more ends incomplete at once, and the frames behind it
// go with it: with resend off as soon as a later frame's packets come, with
// resend on once a packet timeout has passed since its last repeat without
// an answer. The frame retention is the last resort.
constexpr uint32_t GVSP_RESEND_REPEATS = 3;

// Batch reception straight into the frame buffers. For each datagram i of a
// batch the stream predicts where its payload belongs (placement: a place in
// the current frame's data area and its capacity, or none). The receiver
// puts the header at the start of its own area for the datagram, the first
// Capacity payload bytes at the place, and the rest of the datagram into its
// own area at the offset it has in the datagram; without a placement the
// whole datagram goes into its own area. A datagram that is not the one
// predicted is copied from where it landed: its payload is gathered back
// behind the header, so each area must hold the whole datagram (at least the
// header size plus the packet payload size, see GvspStreamGetPacketPayloadSize).
constexpr unsigned GVSP_MAX_BATCH = 64;
struct GVSP_PLACEMENT {
    uint8_t* pPlace;  // nullptr: no prediction
    size_t Capacity;
};
struct GVSP_DATAGRAM {
    uint8_t* pArea;  // the receiver's area: header first
    size_t Length;   // datagram length; below the header size: skipped
};
// Fills datagrams[0..count) as described above and returns how many were
// received. Called with the receive lock held, so a flush waits meanwhile:
// it may wait for a datagram (briefly) only while placements are offered,
// that is while a frame is in progress, and must not call back into the
// stream except GvspStreamOnBadDatagram.
typedef unsigned (*GvspReceiveProc)(const GVSP_PLACEMENT* placements, GVSP_DATAGRAM* datagrams, unsigned count,
                                    void* context);
// One pass of the receive loop: reads the clock once, receives up to count
// (at most GVSP_MAX_BATCH) datagrams through receiveProc, handles them,
// completes the frames that ended, and checks the packet timeout, resend and
// retention deadlines whenever the clock moved on since the last check.
GXSTATUS GvspStreamReceiveBatch(GVSP_STREAM* pStream, unsigned count, GvspReceiveProc receiveProc, void* context,
                                unsigned* pReceived);
// The same pass for datagrams already received into the caller's areas
// (header first, whole datagram), with the clock read once.
GXSTATUS GvspStreamOnNetworkBatch(GVSP_STREAM* pStream, GVSP_DATAGRAM* datagrams, unsigned count);
// The deadline check alone (packet timeout, resend repeats, retention,
// delivery), for a pass in which nothing arrived.
GXSTATUS GvspStreamCheckDeadlines(GVSP_STREAM* pStream);

// Reception gate, open from creation on and kept across resources. While it
// is closed every datagram is counted as a received packet and dropped
// without touching a buffer. Opening it first runs drainProc (when given)
// under the receive lock, which reads and drops whatever the receiver holds
// already and returns how many datagrams it dropped; then every frame in
// progress is forgotten and only a block whose leader (not a resend) is
// handled after the opening claims a buffer. Each opening starts a new
// reception epoch. The drain reports when it ended (*pEndNs, on the clock of
// the receiver's arrival stamps; left at -1 when it cannot tell): the
// opening time, since everything that arrived before is read by then.
typedef unsigned (*GvspDrainProc)(void* context, int64_t* pEndNs);
GXSTATUS GvspStreamOpenReception(GVSP_STREAM* pStream, GvspDrainProc drainProc, void* context);
GXSTATUS GvspStreamCloseReception(GVSP_STREAM* pStream);
bool GvspStreamIsReceptionOpen(GVSP_STREAM* pStream);
uint32_t GvspStreamReceptionEpoch(GVSP_STREAM* pStream);
// GvspStreamOnNetworkBatch for datagrams received outside the receive lock,
// by a receive call that began in the given epoch: when a newer opening came
// meanwhile they may have arrived before it. With arrival stamps (arrivalNs[i],
// -1 where unknown) only those that arrived before the opening are dropped, so
// the first frame after it is kept; without them all are dropped. Dropped
// datagrams are counted as received packets.
GXSTATUS GvspStreamOnNetworkBatchFromEpoch(GVSP_STREAM* pStream, GVSP_DATAGRAM* datagrams, unsigned count,
                                           uint32_t epoch, const int64_t* arrivalNs = nullptr);

// One received packet: pHeader holds the header of the stream's id mode
// (GvspHeaderSize bytes), pPayload the payloadSize bytes behind it.
GXSTATUS GvspStreamOnNetworkPacket(GVSP_STREAM* pStream, const void* pHeader, const void* pPayload, size_t payloadSize,
                                   GvspCopyPayloadProc copyProc);
// A datagram that could not be taken whole (longer than the receive area):
// counted as a failed packet, nothing else.
GXSTATUS GvspStreamOnBadDatagram(GVSP_STREAM* pStream);
// Packet timeout: forgets the expectation of a silent stream, and asks
// again for the missing packets of every frame that got nothing for a packet
// timeout since its last packet or request (within GVSP_RESEND_REPEATS).
GXSTATUS GvspStreamHandlePacketTimeout(GVSP_STREAM* pStream);
// Milliseconds until the next deadline that can change something falls due
// (the packet timeout of a silent stream, any frame's resend repeat, the
// oldest frame's resend budget or retention: the frames behind it wait for it
// whatever their own), 0 when one is due already, GVSP_NO_DEADLINE when none
// is pending: the receive thread waits no longer than this for a datagram, so
// deadlines are met while the stream is quiet.
constexpr uint32_t GVSP_NO_DEADLINE = 0xFFFFFFFFu;
GXSTATUS GvspStreamGetNextDeadline(GVSP_STREAM* pStream, uint32_t* pMs);
GXSTATUS GvspStreamDeliverBuffers(GVSP_STREAM* pStream);

GXSTATUS GvspStreamGetEnableResend(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamSetEnableResend(GVSP_STREAM* pStream, uint32_t value);
// The longest packet timeout and frame retention: times are compared as differences
// of the wrapping 32-bit millisecond count. A larger value is refused
// (GX_E_INVALID_PARAMETER) and the time in force stays.
constexpr uint32_t GVSP_MAX_TIMEOUT_MS = 0x7FFFFFFFu;
GXSTATUS GvspStreamGetPacketTimeout(GVSP_STREAM* pStream, uint32_t* pValue);
// 0 is raised to 1 ms.
GXSTATUS GvspStreamSetPacketTimeout(GVSP_STREAM* pStream, uint32_t value);
GXSTATUS GvspStreamGetFrameRetention(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamSetFrameRetention(GVSP_STREAM* pStream, uint32_t value);
GXSTATUS GvspStreamGetDropEveryNthPayloadPacket(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamSetDropEveryNthPayloadPacket(GVSP_STREAM* pStream, uint32_t value);
GXSTATUS GvspStreamGetCheckTestimage(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamSetCheckTestimage(GVSP_STREAM* pStream, uint32_t value);

GXSTATUS GvspStreamGetCounterBufferTotal(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamGetCounterBufferFailed(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamGetCounterBufferUnderruns(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamGetCounterPacketsTotal(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamGetCounterPacketsFailed(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamGetCounterResendRequests(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamGetCounterResendPackets(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamStatisticReset(GVSP_STREAM* pStream);
