// The framework's data stream: owns every announced buffer record and moves it between
// five queues (free, unqueued, input, to-be-filled, output) as the consumer queues,
// flushes and revokes and as acquisition fills. The acquisition engine sits behind the
// low-level hooks that a producer supplies; they are called with the stream's lock held.
#ifndef GENTLPRODUCERBASE_DEFAULTSTREAM_H
#define GENTLPRODUCERBASE_DEFAULTSTREAM_H

#include <GenTLProducerBase/DefaultModule.h>
#include <GenTLProducerBase/EventNewBuffer.h>
#include <GenTLProducerBase/QueueableStreamBuffer.h>

#include <boost/enable_shared_from_this.hpp>

#include <vector>

class CDefaultStream : public CDefaultModule<IStream>,
                       public IRegisterSpace,
                       public boost::enable_shared_from_this<CDefaultStream> {
public:
    enum RegTable : uint64_t {
        STREAM_REG_STREAMID = 0x0,
        STREAM_REG_STREAMTYPE = 0x100,
        STREAM_REG_STAT_ACCOUNCEDBUFFERCOUNT = 0x104,
        STREAM_REG_STAT_BUFFERHANDLINGMODE = 0x108,
        STREAM_REG_STAT_ANNOUNCEBUFFERMINIMUM = 0x10C,
        STREAM_REG_STAT_DELIVEREDFRAMECOUNT = 0x110,
        STREAM_REG_STAT_INPUTBUFFERCOUNT = 0x118,
        STREAM_REG_STAT_OUTPUTBUFFERCOUNT = 0x11C,
        STREAM_REG_STAT_STARTEDFRAMECOUNT = 0x120,
        STREAM_REG_PAYLOADSIZE = 0x124,
        STREAM_REG_ISGRABBING = 0x128,
        STREAM_REG_STAT_BUFFERALIGNMENT = 0x130,
        STREAM_REG_ANNOUNCEANYTIMEENABLE = 0x134,
        STREAM_REG_AUTOBUFFERPROPERTIES = 0x138,
        STREAM_REG_MAXNUMBUFFER = 0x13C,
        STREAM_REG_MAXBUFFERSIZE = 0x140,
        STREAM_REG_BASE_FREE = 0xA00,
        STREAM_REG_XML_START = 0x1000
    };
    enum Queue : uint32_t {
        UnqueuedQueue = 1,
        InputQueue = 2,
        ToBeFilledQueue = 4,
        OutputQueue = 8,
        AllQueues = 0xFFFFFFFFu
    };
    enum QueueEnd { Front = 0, Back = 1 };

    static const uint32_t cMaxNumBufferThatCanBeAtLeastUsedForGrabbingIfAutoBufferProperties = 100;
    static const uint32_t cMaxBufferSizeDefault = 1;
    static const size_t cInvalidContextIndex = ~size_t(0);

    CDefaultStream(EnumerationInfoPtr psStaticStreamInfo, GenTLHandle_t hParent);
    // Frees the records without calling hooks; a producer's own destructor stops its
    // engine first (Destroy does it for an open stream).
    ~CDefaultStream() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR AllocAndAnnounceBuffer(size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer) override;
    GC_ERROR AnnounceBuffer(void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) override;
    GC_ERROR RevokeBuffer(BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate) override;
    GC_ERROR GetBufferID(uint32_t iIndex, BUFFER_HANDLE* phBuffer) override;
    GC_ERROR GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR QueueBuffer(BUFFER_HANDLE hBuffer) override;
    GC_ERROR FlushQueue(ACQ_QUEUE_TYPE iOperation) override;
    GC_ERROR StartAcquisition(ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) override;
    GC_ERROR StopAcquisition(ACQ_STOP_FLAGS iStopFlags) override;
    GC_ERROR GetBufferInfo(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                           size_t* piSize) override;
    GC_ERROR GetBufferChunkData(BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) override;
    GC_ERROR GetFilledBuffer(void* pEventData, size_t* piSize) override;
    GC_ERROR GetNumBufferParts(BUFFER_HANDLE hBuffer, uint32_t* piNumParts) override;
    GC_ERROR GetBufferPartInfo(BUFFER_HANDLE hBuffer, uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                               INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    std::string GetIdentifier() override;
    void SetPortInfo() override = 0;
    GC_ERROR Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR Unregister(EVENT_TYPE iEventID) override;

    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;

    virtual BUFFER_HANDLE MakeHandle(size_t contextIndex);
    // cInvalidContextIndex when the handle names no record of this stream.
    virtual size_t HandleToContextIndex(BUFFER_HANDLE hBuffer);
    virtual GC_ERROR FlushBuffersToQueue(uint32_t sourceQueues, Queue target, QueueEnd end);
    // Throws std::invalid_argument for anything but a single queue selector.
    virtual StreamQueue_t& GetQueue(Queue selector);

    // Hooks of the acquisition engine.
    virtual QueueableStreamBufferPtrT CreateBuffer(size_t contextIndex) = 0;
    virtual GC_ERROR LowLevelPrepareGrab() = 0;
    // Takes every buffer back from the engine and moves them, in order, to the given end.
    virtual GC_ERROR LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) = 0;
    virtual GC_ERROR LowLevelFinishGrab() = 0;
    virtual GC_ERROR LowLevelStartStreaming() = 0;
    virtual GC_ERROR LowLevelStopStreaming() = 0;
    virtual GC_ERROR LowLevelRegisterBuffer(CQueueableStreamBuffer* pBuffer) = 0;
    virtual GC_ERROR LowLevelDeregisterBuffer(CQueueableStreamBuffer* pBuffer) = 0;
    // Moves an unqueued record to the input queue, or to the to-be-filled queue.
    virtual GC_ERROR LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) = 0;
    virtual WaitObject_t LowLevelGetOutputQueueWaitObject() = 0;
    // Moves completed buffers to the back of the output queue in completion order.
    virtual GC_ERROR LowLevelUpdateQueues() = 0;
    virtual size_t LowLevelGetPayloadSize() = 0;

    void DestroyInternal();

protected:
    // LowLevelUpdateQueues, then the count of DSStartAcquisition: the output queue takes
    // as many filled buffers as asked for and no more; a buffer the engine completed
    // beyond them goes back, cleared, to the front of the input queue. A buffer without
    // new data (delivered unfilled) does not count, nor does one that waited on the
    // output queue before the start. Once the last of them is out the engine stops; the
    // stream reports grabbing until DSStopAcquisition.
    GC_ERROR UpdateQueues();
    // A counted acquisition has put all its filled buffers on the output queue.
    bool AcquisitionCountReached() const;
    // The stop and finish hooks. A buffer the engine completed after the last update
    // comes back to the input queue with its fill; it is cleared there, as a buffer
    // waiting to be filled.
    GC_ERROR StopEngine();
    static bool HoldsNewData(CQueueableStreamBuffer* record);
    CQueueableStreamBuffer* RecordOf(BUFFER_HANDLE hBuffer);
    size_t AnnouncedCount() const;
    void FreeAll();

    EnumerationInfoPtr m_psStaticStreamInfo;
    std::vector<QueueableStreamBufferPtrT> m_allBufferContexts;
    StreamQueue_t m_freeBufferContexts;
    StreamQueue_t m_unqueuedBuffers;
    StreamQueue_t m_outputQueue;
    StreamQueue_t m_inputQueue;
    StreamQueue_t m_toBeFilledQueue;
    uint64_t m_nFramesToAcquire;
    size_t m_nPayloadsizeDoNotUse;
    uint64_t m_nNumDelivered;
    // Filled buffers put on the output queue since the start.
    uint64_t m_nNumFilledOutput;
    uint64_t m_nNumUnderrun;
    uint32_t m_nBufferHandlingMode;
    bool8_t m_bIsGrabbing;
    // A started acquisition whose engine still runs, so the count may stop it.
    bool m_bAutoStopPending;
    bool m_AnnounceAnytimeEnable;
    bool m_AutoBufferProperties;
    uint32_t m_MaxNumBuffer;
    uint32_t m_MaxBufferSize;
    boost::shared_ptr<CEventNewBuffer> m_psNewBufferEvent;
};

#endif
