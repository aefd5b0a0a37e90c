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
typedef void (*GvspResendRequestProc)(uint64_t blockId, int extendedId, uint32_t firstPacketId,
                                      uint32_t lastPacketId, void* context);
// Copies packet bytes into caller memory.
typedef void (*GvspCopyPayloadProc)(void* destination, const void* source, size_t byteCount,
                                    void* bufferContext);
// Monotonic milliseconds; replaceable so time-outs can be tested without waiting.
typedef GVSP_TIMER_TICKCOUNT (*GvspTickProc)(void* context);

GXSTATUS GvspStreamCreate(void* pStreamContext, GvspResendRequestProc resendCallback, GVSP_STREAM** ppStream);
void GvspStreamDestroy(GVSP_STREAM* pStream);
GXSTATUS GvspStreamSetTickSource(GVSP_STREAM* pStream, GvspTickProc tickProc, void* context);

GXSTATUS GvspStreamAllocResources(GVSP_STREAM* pStream, uint32_t maxNrBuffers, size_t maxDataSize,
                                  uint32_t packetSize, bool extendedId);
GXSTATUS GvspStreamFreeResources(GVSP_STREAM* pStream);
bool GvspStreamIsExtendedId(GVSP_STREAM* pStream);
// Payload bytes per packet (0 without resources).
uint32_t GvspStreamGetPacketPayloadSize(GVSP_STREAM* pStream);

GXSTATUS GvspStreamRegisterEvent(GVSP_STREAM* pStream, WaitObject_t waitObject);
GXSTATUS GvspStreamAttach(GVSP_STREAM* pStream, void* pLeader, size_t leaderSize, void* pData,
                          size_t dataSize, void* pTrailer, size_t trailerSize, void* userContext,
                          GVSP_BUFFER_HANDLE* pHandle);
GXSTATUS GvspStreamDetach(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle);
GXSTATUS GvspStreamQueue(GVSP_STREAM* pStream, GVSP_BUFFER_HANDLE handle);
GXSTATUS GvspStreamGetBuffer(GVSP_STREAM* pStream, void** pUserContext, size_t* pLeaderLength,
                             size_t* pDataLength, size_t* pTrailerLength, uint64_t* pBlockId,
                             GXSTATUS* pCompletionStatus, size_t* pDataFilled = nullptr);
GXSTATUS GvspStreamFlush(GVSP_STREAM* pStream);

// One received packet: pHeader holds the header of the stream's id mode
// (GvspHeaderSize bytes), pPayload the payloadSize bytes behind it.
GXSTATUS GvspStreamOnNetworkPacket(GVSP_STREAM* pStream, const void* pHeader, const void* pPayload,
                                   size_t payloadSize, GvspCopyPayloadProc copyProc);
// A datagram that could not be taken whole (longer than the receive area):
// counted as a failed packet, nothing else.
GXSTATUS GvspStreamOnBadDatagram(GVSP_STREAM* pStream);
GXSTATUS GvspStreamHandlePacketTimeout(GVSP_STREAM* pStream);
GXSTATUS GvspStreamDeliverBuffers(GVSP_STREAM* pStream);

GXSTATUS GvspStreamGetEnableResend(GVSP_STREAM* pStream, uint32_t* pValue);
GXSTATUS GvspStreamSetEnableResend(GVSP_STREAM* pStream, uint32_t value);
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
