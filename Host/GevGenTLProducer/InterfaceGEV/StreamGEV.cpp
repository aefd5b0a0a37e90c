#include "StreamGEV.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include "MonotonicClock.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace {

const uint32_t cTraceStream = 0x20;
const uint32_t cTraceQueues = 0x40;

const uint32_t cAutoMinimumBufferSize = 1;
const uint32_t cAutoBufferCount = 100;

}  // namespace

CStreamGEV::CStreamGEV(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent, CDeviceInfoGEV* pDeviceInfo,
                       uint16_t streamChannelIndex, Gx::ControlChannel* pControlChannel,
                       CDefaultPort<IPort>* pCameraDevicePort, const DEVICE_ACCESS_STATUS_LIST& accessMode)
    : CStreamChannelGEV(staticStreamInfo, hParent, pDeviceInfo, streamChannelIndex, pControlChannel, pCameraDevicePort,
                        accessMode),
      m_lowLevelOutputQueueFilled(CreateWaitObject(0)),
      m_isAcquiring(false),
      m_preparedPacketSize(0),
      m_preparedSize{0, 0} {}

CStreamGEV::~CStreamGEV() {
    scoped_lock lock(m_lock);
    DestroyGEV();
}

void CStreamGEV::DestroyGEV() {
    scoped_lock lock(m_lock);
    LowLevelFinishGrab();
    CDefaultStream::DestroyInternal();
    GXDestroy();
    if (m_lowLevelOutputQueueFilled) {
        CloseWaitObject(m_lowLevelOutputQueueFilled);
        m_lowLevelOutputQueueFilled = nullptr;
    }
}

GC_ERROR CStreamGEV::Initialize() {
    scoped_lock lock(m_lock);
    // Every wait for completed buffers needs the output wait object.
    if (!m_lowLevelOutputQueueFilled) m_lowLevelOutputQueueFilled = CreateWaitObject(0);
    if (!m_lowLevelOutputQueueFilled) {
        SetLastError(GC_ERR_ERROR, "Cannot create the stream's wait object.");
        return cLastErrorAlreadySet;
    }
    return CStreamChannelGEV::Initialize();
}

void CStreamGEV::Destroy() {
    scoped_lock lock(m_lock);
    DestroyGEV();
}

void CStreamGEV::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "Korvel GEV GenTL Stream Port", "TLDataStream",
                                            "StreamPort", "Korvel", "GEV GenTL Producer", "1.0.0.0", "GEV",
                                            "Korvel GEV GenTL Producer"));
}

QueueableStreamBufferPtrT CStreamGEV::CreateBuffer(size_t contextIndex) {
    return QueueableStreamBufferPtrT(new CStreamBufferGEV(contextIndex, m_hThis));
}

GC_ERROR CStreamGEV::GXPrepare(uint32_t maxNumBuffers, size_t maxBufferSize) {
    scoped_lock lock(m_lock);
    if (m_isPrepared) return GC_ERR_SUCCESS;
    if (!m_pStreamGrabber || !m_pStreamParamHelper || !m_pControlChannel) {
        SetLastError(GC_ERR_ERROR, "The stream has no stream grabber.");
        return cLastErrorAlreadySet;
    }
    GXSTATUS status = GX_STATUS_SUCCESS;
    try {
        status = SetupStreamProperties();
    } catch (const std::exception& e) {
        if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("%s", e.what());
        SetLastError(GC_ERR_ERROR, e.what());
        return cLastErrorAlreadySet;
    }
    if (status != GX_STATUS_SUCCESS) return ReportGxError(status);
    // Nothing is taken before the acquisition starts.
    if (SetReception(false) != GC_ERR_SUCCESS) return cLastErrorAlreadySet;
    status = m_pStreamGrabber->RegisterWaitObject(m_lowLevelOutputQueueFilled);
    if (status != GX_STATUS_SUCCESS) return ReportGxError(status);

    // Every failure from here on gives back what was set up before it.
    auto undo = [this](GXSTATUS failure, bool allocated) {
        if (allocated) m_pStreamGrabber->FreeResources();
        m_pStreamGrabber->RegisterWaitObject(nullptr);
        ResetWaitObject(m_lowLevelOutputQueueFilled);
        return ReportGxError(failure);
    };
    uint32_t packetSize = 0;
    if (!ReadPacketSize(&packetSize, &status)) return undo(status, false);
    bool extendedId = false;
    ChooseBlockIdMode(extendedId);
    status =
        m_pStreamGrabber->AllocResources(maxNumBuffers, maxBufferSize, packetSize, m_receiveWindowsSize, extendedId);
    if (status != GX_STATUS_SUCCESS) return undo(status, false);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    status = m_pStreamGrabber->GetAddress(reinterpret_cast<sockaddr*>(&address));
    if (status != GX_STATUS_SUCCESS) return undo(status, true);
    if (GenTLTraceOn(cTraceStream, 3))
        GenTLTrace("CameraAddr %s:%d", Dotted(address.sin_addr.s_addr).c_str(), int(ntohs(address.sin_port)));
    status = OpenCameraChannel(address);
    if (status != GX_STATUS_SUCCESS) return undo(status, true);
    m_oRegMap.SetReg(STREAM_REG_DESTINATIONPORT_USED, ntohs(address.sin_port));
    m_timestampFrequency = ReadTimestampFrequency();
    m_preparedPacketSize = packetSize;
    m_isPrepared = true;
    return GC_ERR_SUCCESS;
}

size_t CStreamGEV::DeduceMaxBufferSize(size_t minimumSize) {
    size_t result = minimumSize;
    for (const QueueableStreamBufferPtrT& record : m_allBufferContexts) {
        size_t size = 0, length = sizeof(size);
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        if (record->GetBufferInfo(BUFFER_INFO_SIZE, &type, &size, &length) != GC_ERR_SUCCESS) continue;
        result = std::max(result, size);
    }
    return result;
}

CStreamGEV::SGrabberSize CStreamGEV::WantedGrabberSize() {
    const size_t minimumSize = m_AutoBufferProperties ? cAutoMinimumBufferSize : m_MaxBufferSize;
    const uint32_t count = m_AutoBufferProperties ? cAutoBufferCount : m_MaxNumBuffer;
    SGrabberSize wanted;
    wanted.maxBufferSize = DeduceMaxBufferSize(minimumSize);
    wanted.maxNumBuffers = std::max(static_cast<uint32_t>(m_allBufferContexts.size()), count);
    return wanted;
}

bool CStreamGEV::PreparedGrabberFits(const SGrabberSize& wanted) {
    // Prepared at a queue before the start, the grabber may no longer match: buffers may
    // have been announced since, the consumer may have changed the camera's packet size
    // (payload would land at the old offsets), and a stream listening on the camera's own
    // configuration must follow where the controlling host now has the camera send.
    if (wanted.maxNumBuffers > m_preparedSize.maxNumBuffers || wanted.maxBufferSize > m_preparedSize.maxBufferSize)
        return false;
    uint32_t packetSize = 0;
    GXSTATUS status = GX_STATUS_SUCCESS;
    if (ReadPacketSize(&packetSize, &status) && packetSize != m_preparedPacketSize) return false;
    return !CameraDestinationMoved();
}

GC_ERROR CStreamGEV::PrepareGrabber(bool atStart) {
    const SGrabberSize wanted = WantedGrabberSize();
    // No buffer is with the grabber before the start, so preparing again loses nothing.
    if (atStart && GXPrepared() && !PreparedGrabberFits(wanted)) {
        if (GenTLTraceOn(cTraceStream, 3))
            GenTLTrace("Preparing grab again (was for packet size %u)", m_preparedPacketSize);
        ReleaseGrabber();
    }
    if (GXPrepared()) return GC_ERR_SUCCESS;
    GC_ERROR rc = FollowCameraDestination();
    if (rc != GC_ERR_SUCCESS) return rc;
    rc = GXPrepare(wanted.maxNumBuffers, wanted.maxBufferSize);
    if (rc != GC_ERR_SUCCESS) return rc;
    m_preparedSize = wanted;
    DumpQueueLevels(nullptr);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::LowLevelPrepareGrab() {
    scoped_lock lock(m_lock);
    const GC_ERROR rc = PrepareGrabber(true);
    if (rc != GC_ERR_SUCCESS) return rc;
    m_isAcquiring = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::SetReception(bool open) {
    scoped_lock lock(m_lock);
    if (!m_pStreamGrabber) return GC_ERR_SUCCESS;
    const uint32_t value = open ? 1 : 0;
    const GXSTATUS status = m_pStreamGrabber->SetProperty(STREAMGRABBER_SOCKET_PARAMETER_RECEPTION, &value, 4);
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

GC_ERROR CStreamGEV::LowLevelStartStreaming() { return SetReception(true); }

GC_ERROR CStreamGEV::LowLevelStopStreaming() { return SetReception(false); }

GC_ERROR CStreamGEV::LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) {
    scoped_lock lock(m_lock);
    // Once the frames asked for are filled, the buffer waits for the next start too.
    if (!m_isAcquiring || AcquisitionCountReached()) {
        // Outside an acquisition nothing may be received into a buffer: it waits in the
        // input queue for the start. The grabber is prepared at the first queue already
        // (its port is known from then on); after an automatic stop the consumer has to
        // stop before the next start, which releases the grabber again anyway.
        if (!m_bIsGrabbing && !GXPrepared()) {
            if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Implicit prepare grab(2)");
            const GC_ERROR rc = PrepareGrabber(false);
            if (rc != GC_ERR_SUCCESS) return rc;
        }
        if (!m_inputQueue.holds(pBuffer)) m_inputQueue.move_back(pBuffer);
        DumpQueueLevels(nullptr);
        return GC_ERR_SUCCESS;
    }
    const GC_ERROR rc = GXQueueBuffer(dynamic_cast<CStreamBufferGEV*>(pBuffer));
    if (rc != GC_ERR_SUCCESS) return rc;
    m_toBeFilledQueue.move_back(pBuffer);
    DumpQueueLevels(nullptr);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::GXQueueBuffer(CStreamBufferGEV* pBuffer) {
    scoped_lock lock(m_lock);
    if (!pBuffer) return GC_ERR_INVALID_BUFFER;
    pBuffer->ResetData();
    pBuffer->SetTimestampFrequency(m_timestampFrequency);
    GXSTATUS status = GX_STATUS_SUCCESS;
    if (pBuffer->m_pAttachedBuffer) {
        status = pBuffer->m_pAttachedBuffer->Queue();
    } else {
        if (!m_isPrepared || !m_pStreamGrabber) {
            SetLastError(GC_ERR_ERROR, "The stream is not prepared for acquisition.");
            return cLastErrorAlreadySet;
        }
        Gx::StreamGrabber::AttachedBuffer* attached = nullptr;
        status = m_pStreamGrabber->AttachBuffer(pBuffer->LeaderArea(), CStreamBufferGEV::cAreaSize,
                                                pBuffer->GetBuffer(), pBuffer->m_nSize, pBuffer->TrailerArea(),
                                                CStreamBufferGEV::cAreaSize, pBuffer, &attached);
        if (status != GX_STATUS_SUCCESS) return ReportGxError(status);
        if (!attached) return GC_ERR_INVALID_BUFFER;
        pBuffer->m_pAttachedBuffer = attached;
        status = attached->Queue();
    }
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

GC_ERROR CStreamGEV::GXRetrieveBuffer(CStreamBufferGEV*& buffer, uint32_t timeoutMs) {
    buffer = nullptr;
    WaitObject_t completed = nullptr;
    {
        scoped_lock lock(m_lock);
        if (!m_isPrepared || !m_pStreamGrabber) return GC_ERR_NO_DATA;
        // The wait object lives as long as the stream; the wait runs without the lock.
        completed = m_lowLevelOutputQueueFilled;
    }
    if (!completed) return GC_ERR_NO_DATA;
    if (timeoutMs == 0) {
        if (!WaitObjectIsSignalled(completed)) return GC_ERR_NO_DATA;
    } else if (timeoutMs == WAIT_OBJECT_INFINITE) {
        while (WaitExWaitObject(completed, 0) != 0)
            if (errno != EINTR) return GC_ERR_NO_DATA;
    } else {
        const uint64_t deadline = PlatformHelper::MonotonicMs() + timeoutMs;
        for (;;) {
            const uint64_t now = PlatformHelper::MonotonicMs();
            if (now >= deadline) return GC_ERR_NO_DATA;
            if (WaitExWaitObjectWithTimeout(completed, uint32_t(deadline - now), 0) == 0) break;
            if (errno != EINTR) return GC_ERR_NO_DATA;
        }
    }
    scoped_lock lock(m_lock);
    if (!m_isPrepared || !m_pStreamGrabber) return GC_ERR_NO_DATA;
    void* context = nullptr;
    Gx::StreamGrabber::AcquisitionResult result;
    std::memset(&result, 0, sizeof(result));
    const GXSTATUS status = m_pStreamGrabber->RetrieveBuffer(&context, &result);
    // The object can still be set for a buffer that a flush already handed back.
    if (status == GX_STATUS_FALSE) return GC_ERR_NO_DATA;
    if (status != GX_STATUS_SUCCESS) return ReportGxError(status);
    buffer = static_cast<CStreamBufferGEV*>(context);
    if (!buffer) return GC_ERR_NO_DATA;
    buffer->UpdateResult(result);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::RetrieveBuffers(Queue destQueue, QueueEnd where) {
    StreamQueue_t& target = GetQueue(destQueue);
    std::vector<CQueueableStreamBuffer*> retrieved;
    GC_ERROR rc = GC_ERR_SUCCESS;
    const size_t expected = m_toBeFilledQueue.size();
    for (size_t attempt = 1; !m_toBeFilledQueue.empty(); ++attempt) {
        if (GenTLTraceOn(cTraceQueues, 5)) GenTLTrace("Retrieving %d / %d", int(attempt), int(expected));
        CStreamBufferGEV* buffer = nullptr;
        rc = GXRetrieveBuffer(buffer, 0);
        if (rc == GC_ERR_NO_DATA) {
            if (GenTLTraceOn(cTraceQueues, 5)) GenTLTrace("No more completed buffers available.");
            rc = GC_ERR_SUCCESS;
            break;
        }
        if (rc != GC_ERR_SUCCESS) break;
        // Out of the to-be-filled queue at once, so the loop ends when the engine has none left.
        m_unqueuedBuffers.move_back(buffer);
        retrieved.push_back(buffer);
    }
    // The retrieved buffers keep their completion order at either end of the target.
    if (where == Back)
        for (CQueueableStreamBuffer* b : retrieved) target.move_back(b);
    else
        for (auto it = retrieved.rbegin(); it != retrieved.rend(); ++it) target.move_front(*it);
    return rc;
}

GC_ERROR CStreamGEV::LowLevelUpdateQueues() {
    scoped_lock lock(m_lock);
    DumpQueueLevels("Queues before LowLevelUpdateQueues");
    if (GXPrepared()) {
        const GC_ERROR rc = RetrieveBuffers(OutputQueue, Back);
        if (rc != GC_ERR_SUCCESS) {
            DumpQueueLevels("Queues after LowLevelUpdateQueues");
            return rc;
        }
    }
    if (m_isAcquiring && GXPrepared() && !AcquisitionCountReached()) {
        const size_t count = m_inputQueue.size();
        for (size_t number = 1; CQueueableStreamBuffer* head = m_inputQueue.front(); ++number) {
            if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Queueing %d / %d", int(number), int(count));
            const GC_ERROR rc = LowLevelQueueBuffer(head);
            if (rc == GC_ERR_SUCCESS) continue;
            // A buffer the grabber cannot take goes back to the consumer instead of
            // blocking every buffer behind it in the input queue. That is no failure of
            // the update: the call that moved it reports it in its trace and last error.
            m_unqueuedBuffers.move_back(head);
            ReportRefusedBuffer(head, rc);
        }
    }
    DumpQueueLevels("Queues after LowLevelUpdateQueues");
    return GC_ERR_SUCCESS;
}

void CStreamGEV::ReportRefusedBuffer(CQueueableStreamBuffer* pBuffer, GC_ERROR rc) {
    // The refusal stored its cause as the last error; the new one names the buffer too.
    GC_ERROR code = rc;
    char cause[256] = {0};
    size_t size = sizeof(cause);
    if (rc == cLastErrorAlreadySet) {
        GetLastError(&code, cause, &size);
    } else {
        std::snprintf(cause, sizeof(cause), "%s", ErrorCodeToString(rc));
    }
    char text[384];
    std::snprintf(text, sizeof(text), "The grabber refused buffer %p; it went back to the unqueued buffers: %s",
                  static_cast<void*>(MakeHandle(pBuffer->GetContextIndex())), cause);
    if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("%s", text);
    SetLastError(code == GC_ERR_SUCCESS ? GC_ERR_ERROR : code, text);
}

GC_ERROR CStreamGEV::LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) {
    scoped_lock lock(m_lock);
    if (m_toBeFilledQueue.empty()) return GC_ERR_SUCCESS;
    if (GenTLTraceOn(cTraceQueues, 3)) GenTLTrace("Flushing ToBeFilledQueue...");
    GC_ERROR rc = GXFlushBuffers();
    if (rc != GC_ERR_SUCCESS) return rc;
    if (GenTLTraceOn(cTraceQueues, 3)) GenTLTrace("Expecting %d buffers", int(m_toBeFilledQueue.size()));
    rc = RetrieveBuffers(target, end);
    if (GenTLTraceOn(cTraceQueues, 3)) GenTLTrace("Remaining %d buffers", int(m_toBeFilledQueue.size()));
    if (rc != GC_ERR_SUCCESS) return rc;
    return m_toBeFilledQueue.empty() ? GC_ERR_SUCCESS : GC_ERR_ERROR;
}

GC_ERROR CStreamGEV::GXFlushBuffers() {
    scoped_lock lock(m_lock);
    if (!m_isPrepared || !m_pStreamGrabber) return GC_ERR_SUCCESS;
    const GXSTATUS status = m_pStreamGrabber->Flush();
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

void CStreamGEV::DetachAll() {
    for (const QueueableStreamBufferPtrT& record : m_allBufferContexts) {
        CStreamBufferGEV* buffer = dynamic_cast<CStreamBufferGEV*>(record.get());
        if (!buffer || !buffer->m_pAttachedBuffer) continue;
        buffer->m_pAttachedBuffer->Detach();
        buffer->m_pAttachedBuffer = nullptr;
    }
}

void CStreamGEV::ReleaseGrabber() {
    GXFinishGrab();
    DetachAll();
}

GC_ERROR CStreamGEV::LowLevelFinishGrab() {
    scoped_lock lock(m_lock);
    m_isAcquiring = false;
    FlushBuffersToQueue(ToBeFilledQueue, InputQueue, Front);
    ReleaseGrabber();
    if (m_toBeFilledQueue.empty()) return GC_ERR_SUCCESS;
    // The grabber has let go of every buffer now; none may stay where no one fills it.
    while (!m_toBeFilledQueue.empty()) m_inputQueue.move_front(m_toBeFilledQueue.back());
    return GC_ERR_ERROR;
}

GC_ERROR CStreamGEV::GXFinishGrab() {
    scoped_lock lock(m_lock);
    if (!m_isPrepared) return GC_ERR_SUCCESS;
    if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Close Stream");
    GXSTATUS first = CloseCameraChannel();
    m_isPrepared = false;
    if (m_pStreamGrabber) {
        if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Free Resources");
        const GXSTATUS freed = m_pStreamGrabber->FreeResources();
        if (first == GX_STATUS_SUCCESS) first = freed;
        if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Unregister Grab Event");
        const GXSTATUS unregistered = m_pStreamGrabber->RegisterWaitObject(nullptr);
        if (first == GX_STATUS_SUCCESS) first = unregistered;
    }
    // Buffers that completed but were never retrieved went away with the resources.
    ResetWaitObject(m_lowLevelOutputQueueFilled);
    return first == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(first);
}

GC_ERROR CStreamGEV::LowLevelDeregisterBuffer(CQueueableStreamBuffer* pBuffer) {
    return GXDeregisterBuffer(dynamic_cast<CStreamBufferGEV*>(pBuffer));
}

GC_ERROR CStreamGEV::GXDeregisterBuffer(CStreamBufferGEV* pBuffer) {
    scoped_lock lock(m_lock);
    if (!pBuffer || !pBuffer->m_pAttachedBuffer) return GC_ERR_SUCCESS;
    const GXSTATUS status = pBuffer->m_pAttachedBuffer->Detach();
    pBuffer->m_pAttachedBuffer = nullptr;
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

void CStreamGEV::DumpQueueLevels(const char* title) {
    if (!GenTLTraceOn(cTraceQueues, 4)) return;
    if (title) GenTLTrace("%s", title);
    GenTLTrace("unqueued queue: %d input queue: %d to-fill queue: %d ouput queue: %d", int(m_unqueuedBuffers.size()),
               int(m_inputQueue.size()), int(m_toBeFilledQueue.size()), int(m_outputQueue.size()));
}
