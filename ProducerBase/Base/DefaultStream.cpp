#include <GenTLProducerBase/DefaultStream.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/InfoAnswer.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include <cstring>
#include <new>

namespace {
const uint64_t cUnlimited = ~uint64_t(0);
}  // namespace

CDefaultStream::CDefaultStream(EnumerationInfoPtr psStaticStreamInfo, GenTLHandle_t hParent)
    : CDefaultModule<IStream>(hParent),
      m_psStaticStreamInfo(psStaticStreamInfo),
      m_nFramesToAcquire(0),
      m_nPayloadsizeDoNotUse(0),
      m_nNumDelivered(0),
      m_nNumFilledOutput(0),
      m_nNumUnderrun(0),
      m_nBufferHandlingMode(0),
      m_bIsGrabbing(false),
      m_bAutoStopPending(false),
      m_AnnounceAnytimeEnable(false),
      m_AutoBufferProperties(true),
      m_MaxNumBuffer(cMaxNumBufferThatCanBeAtLeastUsedForGrabbingIfAutoBufferProperties),
      m_MaxBufferSize(cMaxBufferSizeDefault) {}

CDefaultStream::~CDefaultStream() {
    scoped_lock lock(m_lock);
    boost::shared_ptr<CEventNewBuffer> ev;
    ev.swap(m_psNewBufferEvent);
    if (ev) ev->Destroy();
    FreeAll();
    m_outputQueue.GetEvent().Clear();
    m_psStaticStreamInfo.reset();
}

void CDefaultStream::FreeAll() {
    m_freeBufferContexts.clear();
    m_unqueuedBuffers.clear();
    m_inputQueue.clear();
    m_outputQueue.clear();
    m_toBeFilledQueue.clear();
    m_allBufferContexts.clear();
}

GC_ERROR CDefaultStream::Initialize() {
    scoped_lock lock(m_lock);
    CDefaultPort<IStream>::Initialize();
    typedef CRegisterMap R;
    m_oRegMap.AddRegs(STREAM_REG_STREAMID, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(m_psStaticStreamInfo, STREAM_INFO_ID, false).c_str(), 256, nullptr);
    m_oRegMap.AddReg(
        STREAM_REG_STREAMTYPE, R::ACCESS_READ,
        static_cast<uint32_t>(GetIntFromEnumerationInfo(m_psStaticStreamInfo, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)),
        nullptr);
    m_oRegMap.AddReg(STREAM_REG_STAT_ACCOUNCEDBUFFERCOUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_BUFFERHANDLINGMODE, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_ANNOUNCEBUFFERMINIMUM, R::ACCESS_READ, 1, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_DELIVEREDFRAMECOUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_INPUTBUFFERCOUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_OUTPUTBUFFERCOUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_STARTEDFRAMECOUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_PAYLOADSIZE, R::ACCESS_READ, static_cast<uint32_t>(m_nPayloadsizeDoNotUse), this);
    m_oRegMap.AddReg(STREAM_REG_ISGRABBING, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_STAT_BUFFERALIGNMENT, R::ACCESS_READ, 1, this);
    m_oRegMap.AddReg(STREAM_REG_ANNOUNCEANYTIMEENABLE, R::ACCESS_READWRITE, m_AnnounceAnytimeEnable ? 1 : 0, this);
    m_oRegMap.AddReg(STREAM_REG_AUTOBUFFERPROPERTIES, R::ACCESS_READWRITE, m_AutoBufferProperties ? 1 : 0, this);
    m_oRegMap.AddReg(STREAM_REG_MAXNUMBUFFER, R::ACCESS_READWRITE, m_MaxNumBuffer, this);
    m_oRegMap.AddReg(STREAM_REG_MAXBUFFERSIZE, R::ACCESS_READWRITE, m_MaxBufferSize, this);
    MapModuleXml(STREAM_REG_XML_START);
    // Without a pipe the output queue has no wait object and no event can be registered.
    m_outputQueue.InitEvent();
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CDefaultStream::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CDefaultStream::DestroyInternal() {
    scoped_lock lock(m_lock);
    if (m_initialized) {
        // The engine must let go of the consumer's memory before the records are freed.
        if (m_bIsGrabbing) {
            LowLevelStopStreaming();
            m_bIsGrabbing = false;
        }
        m_bAutoStopPending = false;
        LowLevelFinishGrab();
    }
    boost::shared_ptr<CEventNewBuffer> ev;
    ev.swap(m_psNewBufferEvent);
    if (ev) ev->Destroy();
    FreeAll();
    m_psStaticStreamInfo.reset();
    HandleMapper::RemoveStream(m_hThis);
    CDefaultModule<IStream>::DestroyInternal();
}

std::string CDefaultStream::GetIdentifier() {
    scoped_lock lock(m_lock);
    return GetStringFromEnumerationInfo(m_psStaticStreamInfo, STREAM_INFO_ID, false);
}

BUFFER_HANDLE CDefaultStream::MakeHandle(size_t contextIndex) {
    return HandleMapper::MakeSpecialStreamBufferHandle(contextIndex);
}

size_t CDefaultStream::HandleToContextIndex(BUFFER_HANDLE hBuffer) {
    if (!hBuffer) return cInvalidContextIndex;
    if (HandleMapper::IsSpecialStreamBufferHandle(hBuffer)) {
        const size_t index = HandleMapper::IndexFromSpecialStreamBufferHandle(hBuffer);
        return index < m_allBufferContexts.size() ? index : cInvalidContextIndex;
    }
    const StreamBufferPtrT buffer = HandleMapper::LookUpStreamBuffer(hBuffer);
    CQueueableStreamBuffer* record = dynamic_cast<CQueueableStreamBuffer*>(buffer.get());
    if (!record || record->GetParentModuleHandle() != m_hThis) return cInvalidContextIndex;
    const size_t index = record->GetContextIndex();
    if (index >= m_allBufferContexts.size() || m_allBufferContexts[index].get() != record) return cInvalidContextIndex;
    return index;
}

CQueueableStreamBuffer* CDefaultStream::RecordOf(BUFFER_HANDLE hBuffer) {
    const size_t index = HandleToContextIndex(hBuffer);
    return index == cInvalidContextIndex ? nullptr : m_allBufferContexts[index].get();
}

bool CDefaultStream::HoldsNewData(CQueueableStreamBuffer* record) {
    bool8_t newData = 0;
    INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
    size_t size = sizeof(newData);
    return record->GetBufferInfo(BUFFER_INFO_NEW_DATA, &type, &newData, &size) == GC_ERR_SUCCESS && newData;
}

bool CDefaultStream::AcquisitionCountReached() const {
    return m_bIsGrabbing && m_nFramesToAcquire != cUnlimited && m_nNumFilledOutput >= m_nFramesToAcquire;
}

GC_ERROR CDefaultStream::UpdateQueues() {
    const size_t before = m_outputQueue.size();
    const GC_ERROR r = LowLevelUpdateQueues();
    if (!m_bIsGrabbing || m_nFramesToAcquire == cUnlimited) return r;
    // Only the buffers the engine has just completed are counted, in completion order;
    // those waiting before are the consumer's from an earlier acquisition or update.
    CQueueableStreamBuffer* b = m_outputQueue.front();
    for (size_t i = 0; b && i < before; ++i) b = b->next;
    while (b && m_nNumFilledOutput < m_nFramesToAcquire) {
        if (HoldsNewData(b)) ++m_nNumFilledOutput;
        b = b->next;
    }
    if (b) {
        // b and all behind it are beyond the count: back to the input side, in their order.
        CQueueableStreamBuffer* const firstSurplus = b;
        for (;;) {
            CQueueableStreamBuffer* last = m_outputQueue.back();
            last->ResetData();
            m_inputQueue.move_front(last);
            if (last == firstSurplus) break;
        }
    }
    // The stop follows the last frame asked for onto the output queue, whether the
    // consumer then takes it or flushes it.
    if (m_bAutoStopPending && m_nNumFilledOutput >= m_nFramesToAcquire) {
        m_bAutoStopPending = false;
        const GC_ERROR autoStop = StopEngine();
        if (autoStop != GC_ERR_SUCCESS && GenTLTraceOn(0x200, 1))
            GenTLTrace("Automatic stop after %llu buffers failed with %d", (unsigned long long)m_nNumFilledOutput,
                       int(autoStop));
    }
    return r;
}

GC_ERROR CDefaultStream::StopEngine() {
    const GC_ERROR stop = LowLevelStopStreaming();
    const GC_ERROR finish = LowLevelFinishGrab();
    for (CQueueableStreamBuffer* b = m_inputQueue.front(); b; b = b->next) b->ResetData();
    return stop != GC_ERR_SUCCESS ? stop : finish;
}

size_t CDefaultStream::AnnouncedCount() const {
    return m_unqueuedBuffers.size() + m_inputQueue.size() + m_toBeFilledQueue.size() + m_outputQueue.size();
}

StreamQueue_t& CDefaultStream::GetQueue(Queue selector) {
    switch (selector) {
        case UnqueuedQueue:
            return m_unqueuedBuffers;
        case InputQueue:
            return m_inputQueue;
        case ToBeFilledQueue:
            return m_toBeFilledQueue;
        case OutputQueue:
            return m_outputQueue;
        default:
            throw std::invalid_argument("Argument for GetQueue() is invalid.");
    }
}

GC_ERROR CDefaultStream::AllocAndAnnounceBuffer(size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    scoped_lock lock(m_lock);
    return AnnounceBuffer(nullptr, iBufferSize, pPrivate, phBuffer);
}

GC_ERROR CDefaultStream::AnnounceBuffer(void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!phBuffer) return GC_ERR_INVALID_PARAMETER;
    *phBuffer = nullptr;
    if (m_bIsGrabbing && !m_AnnounceAnytimeEnable) return GC_ERR_BUSY;
    if (pBuffer) {
        for (const auto& record : m_allBufferContexts)
            if (!m_freeBufferContexts.holds(record.get()) && record->GetBuffer() == pBuffer)
                return GC_ERR_RESOURCE_IN_USE;
    }
    CQueueableStreamBuffer* record = m_freeBufferContexts.front();
    if (!record) {
        QueueableStreamBufferPtrT created;
        try {
            created = CreateBuffer(m_allBufferContexts.size());
            m_allBufferContexts.reserve(m_allBufferContexts.size() + 1);
        } catch (const std::exception&) {
            return GC_ERR_ERROR;
        }
        if (!created || created->GetContextIndex() != m_allBufferContexts.size()) return GC_ERR_ERROR;
        m_allBufferContexts.push_back(created);
        record = created.get();
        m_freeBufferContexts.move_back(record);
    }
    GC_ERROR r = GC_ERR_SUCCESS;
    try {
        r = record->Initialize(iSize, pBuffer, pPrivate);
    } catch (const std::bad_alloc&) {
        r = GC_ERR_ERROR;
    }
    if (r != GC_ERR_SUCCESS) return r;
    r = LowLevelRegisterBuffer(record);
    if (r != GC_ERR_SUCCESS) {
        record->Destroy();
        return r;
    }
    m_unqueuedBuffers.move_back(record);
    const BUFFER_HANDLE h = MakeHandle(record->GetContextIndex());
    record->SetGenTLModuleHandle(h);
    *phBuffer = h;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::RevokeBuffer(BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    CQueueableStreamBuffer* record = RecordOf(hBuffer);
    if (!record) return GC_ERR_INVALID_HANDLE;
    if (!m_unqueuedBuffers.holds(record)) return GC_ERR_BUSY;
    const GC_ERROR r = LowLevelDeregisterBuffer(record);
    if (r != GC_ERR_SUCCESS) return r;
    if (pPrivate) *pPrivate = record->GetUserPrivate();
    if (pBuffer) *pBuffer = record->IsOwnBuffer() ? nullptr : record->GetBuffer();
    record->Destroy();
    m_freeBufferContexts.move_back(record);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::GetBufferID(uint32_t iIndex, BUFFER_HANDLE* phBuffer) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!phBuffer) return GC_ERR_INVALID_PARAMETER;
    uint32_t count = 0;
    for (const auto& record : m_allBufferContexts) {
        if (m_freeBufferContexts.holds(record.get())) continue;
        if (count == iIndex) {
            *phBuffer = MakeHandle(record->GetContextIndex());
            return GC_ERR_SUCCESS;
        }
        ++count;
    }
    return GC_ERR_INVALID_INDEX;
}

GC_ERROR CDefaultStream::QueueBuffer(BUFFER_HANDLE hBuffer) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    CQueueableStreamBuffer* record = RecordOf(hBuffer);
    if (!record) return GC_ERR_INVALID_HANDLE;
    if (!m_unqueuedBuffers.holds(record)) return GC_ERR_RESOURCE_IN_USE;
    return LowLevelQueueBuffer(record);
}

GC_ERROR CDefaultStream::FlushBuffersToQueue(uint32_t sourceQueues, Queue target, QueueEnd end) {
    scoped_lock lock(m_lock);
    StreamQueue_t& to = GetQueue(target);
    auto selected = [&](Queue q) { return (sourceQueues & q) != 0 && q != target; };
    GC_ERROR result = GC_ERR_SUCCESS;
    if (end == Back) {
        if (selected(OutputQueue))
            while (!m_outputQueue.empty()) to.move_back(m_outputQueue.front());
        if (selected(ToBeFilledQueue)) result = LowLevelFlushToBeFilledQueue(target, Back);
        if (selected(InputQueue))
            while (!m_inputQueue.empty()) to.move_back(m_inputQueue.front());
        if (selected(UnqueuedQueue))
            while (!m_unqueuedBuffers.empty()) to.move_back(m_unqueuedBuffers.front());
    } else {
        if (selected(UnqueuedQueue))
            while (!m_unqueuedBuffers.empty()) to.move_front(m_unqueuedBuffers.back());
        if (selected(InputQueue))
            while (!m_inputQueue.empty()) to.move_front(m_inputQueue.back());
        if (selected(ToBeFilledQueue)) result = LowLevelFlushToBeFilledQueue(target, Front);
        if (selected(OutputQueue))
            while (!m_outputQueue.empty()) to.move_front(m_outputQueue.back());
    }
    return result;
}

GC_ERROR CDefaultStream::FlushQueue(ACQ_QUEUE_TYPE iOperation) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    UpdateQueues();
    switch (iOperation) {
        case ACQ_QUEUE_INPUT_TO_OUTPUT: {
            // Buffers that were never filled must not be delivered as new data.
            const size_t before = m_outputQueue.size();
            const GC_ERROR r = FlushBuffersToQueue(InputQueue | ToBeFilledQueue, OutputQueue, Back);
            size_t position = 0;
            for (CQueueableStreamBuffer* b = m_outputQueue.front(); b; b = b->next, ++position)
                if (position >= before) b->ResetData();
            return r;
        }
        case ACQ_QUEUE_OUTPUT_DISCARD:
            return FlushBuffersToQueue(OutputQueue, UnqueuedQueue, Front);
        case ACQ_QUEUE_ALL_TO_INPUT: {
            const GC_ERROR r1 = FlushBuffersToQueue(UnqueuedQueue, InputQueue, Back);
            const GC_ERROR r2 = FlushBuffersToQueue(ToBeFilledQueue | OutputQueue, InputQueue, Front);
            UpdateQueues();
            return r1 != GC_ERR_SUCCESS ? r1 : r2;
        }
        case ACQ_QUEUE_UNQUEUED_TO_INPUT: {
            const GC_ERROR r = FlushBuffersToQueue(UnqueuedQueue, InputQueue, Back);
            UpdateQueues();
            return r;
        }
        case ACQ_QUEUE_ALL_DISCARD: {
            const GC_ERROR r = FlushBuffersToQueue(AllQueues, UnqueuedQueue, Front);
            UpdateQueues();
            return r;
        }
        default:
            return GC_ERR_NOT_IMPLEMENTED;
    }
}

GC_ERROR CDefaultStream::StartAcquisition(ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (m_bIsGrabbing) return GC_ERR_RESOURCE_IN_USE;
    if (iNumToAcquire == 0) return GC_ERR_INVALID_PARAMETER;
    if (!m_AnnounceAnytimeEnable && AnnouncedCount() == 0) return GC_ERR_INVALID_BUFFER;
    if (iStartFlags != ACQ_START_FLAGS_DEFAULT) return GC_ERR_NOT_IMPLEMENTED;
    m_bIsGrabbing = true;
    m_nFramesToAcquire = iNumToAcquire;
    m_nNumDelivered = 0;
    m_nNumFilledOutput = 0;
    GC_ERROR r = LowLevelPrepareGrab();
    if (r != GC_ERR_SUCCESS) {
        // Release whatever the prepare set up; the stream is not grabbing.
        LowLevelFinishGrab();
        m_bIsGrabbing = false;
        return r;
    }
    UpdateQueues();
    r = LowLevelStartStreaming();
    if (r != GC_ERR_SUCCESS) {
        StopEngine();
        m_bIsGrabbing = false;
        return r;
    }
    // From here on a count reached stops the engine, at the latest at the next update.
    m_bAutoStopPending = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::StopAcquisition(ACQ_STOP_FLAGS iStopFlags) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!m_bIsGrabbing) return GC_ERR_RESOURCE_IN_USE;
    if (iStopFlags != ACQ_STOP_FLAGS_DEFAULT && iStopFlags != ACQ_STOP_FLAGS_KILL) return GC_ERR_NOT_IMPLEMENTED;
    // The stop below stops the engine, whatever the last update counts.
    m_bAutoStopPending = false;
    UpdateQueues();
    m_bIsGrabbing = false;
    return StopEngine();
}

GC_ERROR CDefaultStream::GetFilledBuffer(void* pEventData, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    // A failed update holds back no buffer that waits already.
    const GC_ERROR update = UpdateQueues();
    CQueueableStreamBuffer* head = m_outputQueue.front();
    if (!head) return update != GC_ERR_SUCCESS ? update : GC_ERR_NO_DATA;
    if (!piSize) return GC_ERR_INVALID_PARAMETER;
    // A size query (null or short buffer) leaves the buffer waiting for delivery.
    if (!pEventData) {
        *piSize = sizeof(S_EVENT_NEW_BUFFER);
        return GC_ERR_SUCCESS;
    }
    if (*piSize < sizeof(S_EVENT_NEW_BUFFER)) return GC_ERR_BUFFER_TOO_SMALL;
    S_EVENT_NEW_BUFFER data;
    data.BufferHandle = MakeHandle(head->GetContextIndex());
    data.pUserPointer = head->GetUserPrivate();
    std::memcpy(pEventData, &data, sizeof(data));
    *piSize = sizeof(data);
    m_unqueuedBuffers.move_back(head);
    ++m_nNumDelivered;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    switch (iInfoCmd) {
        case STREAM_INFO_ID:
        case STREAM_INFO_TLTYPE:
            if (!m_psStaticStreamInfo) return GC_ERR_NOT_INITIALIZED;
            return m_psStaticStreamInfo->GetInfo(iInfoCmd, piType, pBuffer, piSize);
        case STREAM_INFO_NUM_DELIVERED:
            return SetInt64(piType, pBuffer, piSize, m_nNumDelivered, "STREAM_INFO_NUM_DELIVERED");
        case STREAM_INFO_NUM_UNDERRUN:
            return SetInt64(piType, pBuffer, piSize, m_nNumUnderrun, "STREAM_INFO_NUM_UNDERRUN");
        case STREAM_INFO_NUM_ANNOUNCED:
            return SetSIZET(piType, pBuffer, piSize, AnnouncedCount(), "STREAM_INFO_NUM_ANNOUNCED");
        case STREAM_INFO_NUM_QUEUED:
            UpdateQueues();
            return SetSIZET(piType, pBuffer, piSize, m_inputQueue.size() + m_toBeFilledQueue.size(),
                            "STREAM_INFO_NUM_QUEUED");
        case STREAM_INFO_NUM_AWAIT_DELIVERY:
            UpdateQueues();
            return SetSIZET(piType, pBuffer, piSize, m_outputQueue.size(), "STREAM_INFO_NUM_AWAIT_DELIVERY");
        case STREAM_INFO_NUM_STARTED:
            return SetInt64(piType, pBuffer, piSize, m_toBeFilledQueue.size(), "STREAM_INFO_NUM_STARTED");
        case STREAM_INFO_PAYLOAD_SIZE:
            return SetSIZET(piType, pBuffer, piSize, LowLevelGetPayloadSize(), "STREAM_INFO_PAYLOAD_SIZE");
        case STREAM_INFO_IS_GRABBING:
            return SetBool(piType, pBuffer, piSize, m_bIsGrabbing, "STREAM_INFO_IS_GRABBING");
        case STREAM_INFO_DEFINES_PAYLOADSIZE:
            return SetBool(piType, pBuffer, piSize, false, "STREAM_INFO_DEFINES_PAYLOADSIZE");
        case STREAM_INFO_NUM_CHUNKS_MAX:
            return SetSIZET(piType, pBuffer, piSize, 0, "STREAM_INFO_NUM_CHUNKS_MAX");
        case STREAM_INFO_BUF_ANNOUNCE_MIN:
            return SetSIZET(piType, pBuffer, piSize, 1, "STREAM_INFO_BUF_ANNOUNCE_MIN");
        case STREAM_INFO_BUF_ALIGNMENT:
            return SetSIZET(piType, pBuffer, piSize, 1, "STREAM_INFO_BUF_ALIGNMENT");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultStream::GetBufferInfo(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    CQueueableStreamBuffer* record = RecordOf(hBuffer);
    if (!record || m_freeBufferContexts.holds(record)) return GC_ERR_INVALID_HANDLE;
    switch (iInfoCmd) {
        case BUFFER_INFO_IS_QUEUED:
            return SetBool(piType, pBuffer, piSize,
                           m_inputQueue.holds(record) || m_toBeFilledQueue.holds(record) || m_outputQueue.holds(record),
                           "BUFFER_INFO_IS_QUEUED");
        case BUFFER_INFO_IS_ACQUIRING:
            return SetBool(piType, pBuffer, piSize, m_toBeFilledQueue.holds(record), "BUFFER_INFO_IS_ACQUIRING");
        case BUFFER_INFO_TLTYPE:
            if (!m_psStaticStreamInfo) return GC_ERR_NOT_INITIALIZED;
            return m_psStaticStreamInfo->GetInfo(STREAM_INFO_TLTYPE, piType, pBuffer, piSize);
        default:
            return record->GetBufferInfo(iInfoCmd, piType, pBuffer, piSize);
    }
}

GC_ERROR CDefaultStream::GetBufferChunkData(BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    CQueueableStreamBuffer* record = RecordOf(hBuffer);
    if (!record || m_freeBufferContexts.holds(record)) return GC_ERR_INVALID_HANDLE;
    return record->GetBufferChunkData(pChunkData, piNumChunks);
}

GC_ERROR CDefaultStream::GetNumBufferParts(BUFFER_HANDLE hBuffer, uint32_t* piNumParts) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    CQueueableStreamBuffer* record = RecordOf(hBuffer);
    if (!record || m_freeBufferContexts.holds(record)) return GC_ERR_INVALID_HANDLE;
    return record->GetNumBufferParts(piNumParts);
}

GC_ERROR CDefaultStream::GetBufferPartInfo(BUFFER_HANDLE hBuffer, uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                           INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    CQueueableStreamBuffer* record = RecordOf(hBuffer);
    if (!record || m_freeBufferContexts.holds(record)) return GC_ERR_INVALID_HANDLE;
    return record->GetBufferPartInfo(iPartIndex, iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR CDefaultStream::Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_NEW_BUFFER) return GC_ERR_NOT_IMPLEMENTED;
    if (m_psNewBufferEvent) return GC_ERR_RESOURCE_IN_USE;
    if (!phEvent) return GC_ERR_INVALID_PARAMETER;
    std::vector<WaitObject_t> waitObjects;
    waitObjects.push_back(m_outputQueue.GetEvent().GetWaitObject());
    if (WaitObject_t engine = LowLevelGetOutputQueueWaitObject()) waitObjects.push_back(engine);
    // The event reaches the stream only through a weak reference; a stream that is not
    // held by a shared pointer could never deliver.
    const boost::weak_ptr<CDefaultStream> self = weak_from_this();
    if (self.expired()) return GC_ERR_ERROR;
    boost::shared_ptr<CEventNewBuffer> ev(new CEventNewBuffer);
    const GC_ERROR r = ev->Initialize(self, waitObjects.data(), waitObjects.size());
    if (r != GC_ERR_SUCCESS) return r;
    EnterEventHandle(ev, phEvent);
    m_psNewBufferEvent = ev;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStream::Unregister(EVENT_TYPE iEventID) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_NEW_BUFFER) return GC_ERR_NOT_IMPLEMENTED;
    if (!m_psNewBufferEvent) return GC_ERR_NOT_INITIALIZED;
    boost::shared_ptr<CEventNewBuffer> ev;
    ev.swap(m_psNewBufferEvent);
    ev->Destroy();
    return GC_ERR_SUCCESS;
}

bool CDefaultStream::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    using RegisterSpaceHelper::SetValue32;
    switch (iAddress) {
        case STREAM_REG_STAT_ACCOUNCEDBUFFERCOUNT:
            SetValue32(static_cast<uint32_t>(m_allBufferContexts.size() - m_freeBufferContexts.size()), pData, iSize);
            return true;
        case STREAM_REG_STAT_BUFFERHANDLINGMODE:
            SetValue32(m_nBufferHandlingMode, pData, iSize);
            return true;
        case STREAM_REG_STAT_ANNOUNCEBUFFERMINIMUM:
        case STREAM_REG_STAT_BUFFERALIGNMENT:
            SetValue32(1, pData, iSize);
            return true;
        case STREAM_REG_STAT_DELIVEREDFRAMECOUNT:
            SetValue32(static_cast<uint32_t>(m_nNumDelivered), pData, iSize);
            return true;
        case STREAM_REG_STAT_INPUTBUFFERCOUNT:
            SetValue32(static_cast<uint32_t>(m_inputQueue.size() + m_toBeFilledQueue.size()), pData, iSize);
            return true;
        case STREAM_REG_STAT_OUTPUTBUFFERCOUNT:
            SetValue32(static_cast<uint32_t>(m_outputQueue.size()), pData, iSize);
            return true;
        case STREAM_REG_STAT_STARTEDFRAMECOUNT:
            // The buffers handed to the engine now, as STREAM_INFO_NUM_STARTED answers.
            SetValue32(static_cast<uint32_t>(m_toBeFilledQueue.size()), pData, iSize);
            return true;
        case STREAM_REG_PAYLOADSIZE:
            m_nPayloadsizeDoNotUse = LowLevelGetPayloadSize();
            SetValue32(static_cast<uint32_t>(m_nPayloadsizeDoNotUse), pData, iSize);
            return true;
        case STREAM_REG_ISGRABBING:
            SetValue32(m_bIsGrabbing ? 1 : 0, pData, iSize);
            return true;
        case STREAM_REG_ANNOUNCEANYTIMEENABLE:
            SetValue32(m_AnnounceAnytimeEnable ? 1 : 0, pData, iSize);
            return true;
        case STREAM_REG_AUTOBUFFERPROPERTIES:
            SetValue32(m_AutoBufferProperties ? 1 : 0, pData, iSize);
            return true;
        case STREAM_REG_MAXNUMBUFFER:
            SetValue32(m_MaxNumBuffer, pData, iSize);
            return true;
        case STREAM_REG_MAXBUFFERSIZE:
            SetValue32(m_MaxBufferSize, pData, iSize);
            return true;
        default:
            return false;
    }
}

bool CDefaultStream::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    using RegisterSpaceHelper::GetValue32;
    switch (iAddress) {
        case STREAM_REG_PAYLOADSIZE:
            m_nPayloadsizeDoNotUse = GetValue32(pData, iSize);
            return true;
        case STREAM_REG_ANNOUNCEANYTIMEENABLE:
            m_AnnounceAnytimeEnable = GetValue32(pData, iSize) != 0;
            return true;
        case STREAM_REG_AUTOBUFFERPROPERTIES:
            m_AutoBufferProperties = GetValue32(pData, iSize) != 0;
            return true;
        case STREAM_REG_MAXNUMBUFFER:
            m_MaxNumBuffer = GetValue32(pData, iSize);
            return true;
        case STREAM_REG_MAXBUFFERSIZE:
            m_MaxBufferSize = GetValue32(pData, iSize);
            return true;
        default:
            return false;
    }
}
