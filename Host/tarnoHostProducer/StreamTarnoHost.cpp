#include "StreamTarnoHost.h"

#include "CameraDevicePortTarnoHost.h"

#include "FrameJob.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include "gxapi/GxStatus.h"

#include <cerrno>
#include <cstring>

namespace ProducerHost {

namespace {
const uint32_t cTraceStream = 0x20;
}  // namespace

CStreamTarnoHost::CStreamTarnoHost(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent,
                                   CDeviceInfoGEV* pDeviceInfo, uint16_t streamChannelIndex,
                                   Gx::ControlChannel* pControlChannel, CDefaultPort<IPort>* pCameraDevicePort,
                                   RegMapPtr ptrRegMap, PayloadControllerPtr ptrPayloadController,
                                   const DEVICE_ACCESS_STATUS_LIST& accessMode)
    : CStreamGEV(staticStreamInfo, hParent, pDeviceInfo, streamChannelIndex, pControlChannel, pCameraDevicePort,
                 accessMode),
      m_ptrRegMap(ptrRegMap),
      m_ptrPayloadController(ptrPayloadController),
      m_ptrProcessing(new Processing()),
      m_outputQueueFilled(CreateWaitObject(0)),
      m_queues(m_outputQueueFilled),
      m_grabLoop(*this, *this, m_queues),
      m_State(stIdle) {}

CStreamTarnoHost::~CStreamTarnoHost() {
    scoped_lock lock(m_lock);
    // The derived parts go first: the base's teardown calls back into them.
    StopGrabbing();
    DestroyGEV();
    m_queues.Clear();
    if (m_outputQueueFilled) CloseWaitObject(m_outputQueueFilled);
    m_outputQueueFilled = nullptr;
}

void CStreamTarnoHost::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, "Korvel tarno GenTL Stream Port", "TLDataStream",
                                            "StreamPort", "Korvel", "tarno GenTL Producer", "2.0.0.0", "GEV", "tarno"));
}

GC_ERROR CStreamTarnoHost::Initialize() {
    scoped_lock lock(m_lock);
    if (!m_outputQueueFilled) {
        SetLastError(GC_ERR_ERROR, "Cannot create the stream's wait object.");
        return cLastErrorAlreadySet;
    }
    const GC_ERROR rc = CStreamGEV::Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    // Lock order: stream, then the remote port.
    if (const auto* port = dynamic_cast<const CCameraDevicePortTarnoHost*>(m_pCameraDevicePort)) {
        const scoped_lock registers = port->LockRegisters();
        m_ptrProcessing->initialize(m_ptrRegMap, m_ptrPayloadController);
    } else {
        m_ptrProcessing->initialize(m_ptrRegMap, m_ptrPayloadController);
    }
    return GC_ERR_SUCCESS;
}

void CStreamTarnoHost::Destroy() {
    scoped_lock lock(m_lock);
    StopGrabbing();
    CStreamGEV::Destroy();
}

QueueableStreamBufferPtrT CStreamTarnoHost::CreateBuffer(size_t contextIndex) {
    return CStreamGEV::CreateBuffer(contextIndex);
}

size_t CStreamTarnoHost::LowLevelGetPayloadSize() {
    return m_ptrPayloadController ? m_ptrPayloadController->snapshot().payloadSize : 0;
}

GC_ERROR CStreamTarnoHost::LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) {
    scoped_lock lock(m_lock);
    if (!pBuffer) return GC_ERR_INVALID_BUFFER;
    // A buffer queued again must not report its earlier delivery, also while it waits for
    // the start in the input queue.
    pBuffer->ResetData();
    return CStreamGEV::LowLevelQueueBuffer(pBuffer);
}

GC_ERROR CStreamTarnoHost::GXPrepare(uint32_t /*maxNumBuffers*/, size_t /*maxBufferSize*/) {
    scoped_lock lock(m_lock);
    const GC_ERROR rc = CStreamGEV::GXPrepare(cNumRawBuffers, cRawBufferSize);
    if (rc == GC_ERR_SUCCESS) m_State |= stPrepared;
    return rc;
}

bool CStreamTarnoHost::GXPrepared() { return (m_State & stPrepared) != 0; }

GC_ERROR CStreamTarnoHost::GXRetrieveBuffer(CStreamBufferGEV*& buffer, uint32_t /*timeoutMs*/) {
    return m_queues.Retrieve(buffer);
}

GC_ERROR CStreamTarnoHost::GXQueueBuffer(CStreamBufferGEV* pBuffer) {
    if (!pBuffer) return GC_ERR_INVALID_BUFFER;
    m_queues.Queue(pBuffer);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamTarnoHost::GXDeregisterBuffer(CStreamBufferGEV* pBuffer) {
    m_queues.Remove(pBuffer);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamTarnoHost::GXFlushBuffers() {
    m_queues.Flush();
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamTarnoHost::LowLevelStartStreaming() {
    scoped_lock lock(m_lock);
    if (!GXPrepared() || (m_State & stGrabbing)) return GC_ERR_SUCCESS;
    for (uint32_t i = 0; i < cNumRawBuffers; ++i) {
        std::unique_ptr<CStreamBufferGEV> raw(new CStreamBufferGEV(i, nullptr));
        GC_ERROR rc = raw->Initialize(cRawBufferSize, nullptr, nullptr);
        if (rc == GC_ERR_SUCCESS) {
            m_rawBuffers.push_back(std::move(raw));
            rc = CStreamGEV::GXQueueBuffer(m_rawBuffers.back().get());
        }
        if (rc != GC_ERR_SUCCESS) {
            ReleaseRawBuffers();
            return rc;
        }
    }
    try {
        m_grabLoop.Start();
    } catch (const std::exception& e) {
        ReleaseRawBuffers();
        SetLastError(GC_ERR_ERROR, e.what());
        return cLastErrorAlreadySet;
    }
    m_State |= stGrabbing;
    return CStreamGEV::LowLevelStartStreaming();
}

void CStreamTarnoHost::ReleaseRawBuffers() {
    if (m_rawBuffers.empty()) return;
    // The grabber hands back every raw buffer before they are detached and freed.
    CStreamGEV::GXFlushBuffers();
    CStreamBufferGEV* returned = nullptr;
    while (CStreamGEV::GXRetrieveBuffer(returned, 0) == GC_ERR_SUCCESS) {
    }
    for (auto& raw : m_rawBuffers) CStreamGEV::GXDeregisterBuffer(raw.get());
    m_rawBuffers.clear();
}

void CStreamTarnoHost::StopGrabbing() {
    if (!(m_State & stGrabbing)) return;
    // The grab thread takes no stream lock, so it ends whatever this thread holds.
    m_grabLoop.Stop();
    m_State &= ~stGrabbing;
    ReleaseRawBuffers();
}

GC_ERROR CStreamTarnoHost::LowLevelStopStreaming() {
    scoped_lock lock(m_lock);
    StopGrabbing();
    return CStreamGEV::LowLevelStopStreaming();
}

GC_ERROR CStreamTarnoHost::GXFinishGrab() {
    scoped_lock lock(m_lock);
    StopGrabbing();
    m_State &= ~stPrepared;
    return CStreamGEV::GXFinishGrab();
}

void CStreamTarnoHost::GXDestroy() {
    scoped_lock lock(m_lock);
    StopGrabbing();
    CStreamGEV::GXDestroy();
}

GC_ERROR CStreamTarnoHost::WaitRawFrame(CStreamBufferGEV*& pRaw, uint32_t timeoutMs, WaitObject_t stop) {
    pRaw = nullptr;
    WaitObject_t objects[2] = {m_lowLevelOutputQueueFilled, stop};
    size_t index = 0;
    if (WaitExWaitMultipleObjectsWithTimeout(2, objects, timeoutMs, 0, 0, &index) != 0) return GC_ERR_NO_DATA;
    if (index != 0) return GC_ERR_NO_DATA;
    // Straight from the grabber: the stream lock is not this thread's to take. The grabber
    // stays while the thread runs; everything that replaces or frees it stops the thread first.
    if (!m_pStreamGrabber) return GC_ERR_NO_DATA;
    void* context = nullptr;
    Gx::StreamGrabber::AcquisitionResult result;
    std::memset(&result, 0, sizeof(result));
    const GXSTATUS status = m_pStreamGrabber->RetrieveBuffer(&context, &result);
    if (status == GX_STATUS_FALSE) return GC_ERR_NO_DATA;
    if (status != GX_STATUS_SUCCESS) {
        if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("Raw frame retrieval failed: 0x%x", unsigned(status));
        return GC_ERR_IO;
    }
    pRaw = static_cast<CStreamBufferGEV*>(context);
    if (!pRaw) return GC_ERR_NO_DATA;
    pRaw->UpdateResult(result);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamTarnoHost::RequeueRawFrame(CStreamBufferGEV* pRaw) {
    // Straight to the grabber: the stream lock is not this thread's to take.
    if (!pRaw || !pRaw->m_pAttachedBuffer) return GC_ERR_INVALID_BUFFER;
    pRaw->ResetData();
    pRaw->SetTimestampFrequency(m_timestampFrequency);
    const GXSTATUS status = pRaw->m_pAttachedBuffer->Queue();
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : GC_ERR_IO;
}

bool CStreamTarnoHost::IsProcessable(const CStreamBufferGEV& raw) {
    const uint64_t width = m_ptrProcessing->intrinsics().width;
    const uint64_t height = m_ptrProcessing->intrinsics().height;
    return raw.m_nWidth == width && raw.m_nHeight == 2 * height && !raw.m_bIncomplete &&
           raw.m_nSizeFilled == width * height * 4;
}

bool CStreamTarnoHost::Process(const CStreamBufferGEV& raw, CStreamBufferGEV& out, uint32_t* pStatus,
                               std::string* pMessage) {
    const PayloadSettings settings = m_ptrPayloadController ? m_ptrPayloadController->snapshot() : PayloadSettings();
    FrameJob job;
    const Processing::Intrinsics& intrinsics = m_ptrProcessing->intrinsics();
    // The plan first, only to tell why a buffer cannot take the frame.
    switch (FrameJob::prepare(raw, intrinsics.width, intrinsics.height, settings, out, job)) {
        case FrameJob::Result::Ready:
            if (m_ptrProcessing->process(settings, raw, out)) return true;
            *pStatus = GX_E_INTERNAL;
            *pMessage = "Processing failed.";
            return false;
        case FrameJob::Result::BufferTooSmall:
            *pStatus = GX_E_BUFFER_TOO_SMALL;
            *pMessage = "Insufficient output buffer size.";
            return false;
        case FrameJob::Result::UnsupportedRangeFormat:
            *pStatus = GX_E_UNKNOWN_DATA_FORMAT;
            *pMessage = "Processing: Unexpected/unsupported pixel format for range component!";
            return false;
        case FrameJob::Result::UnsupportedConfidenceFormat:
            *pStatus = GX_E_UNKNOWN_DATA_FORMAT;
            *pMessage = "Processing: Unexpected/unsupported pixel format for confidence component!";
            return false;
        default:
            *pStatus = GX_E_INCOMPLETE_DATA;
            *pMessage = "The raw frame does not fit the sensor.";
            return false;
    }
    return false;
}

}  // namespace ProducerHost
