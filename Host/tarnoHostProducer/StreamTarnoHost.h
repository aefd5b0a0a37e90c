// Data stream of a ToF camera. The GigE grabber fills three raw buffers of the stream's
// own; the consumer's buffers wait in the stream's consumer queues, and the grab thread
// turns each raw depth frame into the next of them as a multi-part buffer. The framework
// moves consumer buffers through the GX operations, which this class serves from its
// consumer queues; the raw side uses the GigE stream's versions by name.
//
// Locks: stream lock, then the consumer queues' mutex, then the payload controller's.
// The grab thread takes neither the stream lock nor the camera port's.
#pragma once

#include "PayloadController.h"
#include "Processing.h"
#include "StreamGEV.h"
#include "TarnoRegisters.h"
#include "TofBufferQueues.h"
#include "TofGrabLoop.h"

#include <memory>
#include <vector>

namespace ProducerHost {

class CStreamTarnoHost : public CStreamGEV, private CTofGrabLoop::IRawSource, private CTofGrabLoop::IFrameProcessor {
public:
    enum States { stIdle = 0, stPrepared = 1, stGrabbing = 2 };

    static constexpr uint32_t cNumRawBuffers = 3;
    static constexpr size_t cRawBufferSize = 640 * 960 * 2;

    CStreamTarnoHost(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent, CDeviceInfoGEV* pDeviceInfo,
                     uint16_t streamChannelIndex, Gx::ControlChannel* pControlChannel,
                     CDefaultPort<IPort>* pCameraDevicePort, RegMapPtr ptrRegMap,
                     PayloadControllerPtr ptrPayloadController, const DEVICE_ACCESS_STATUS_LIST& accessMode);
    ~CStreamTarnoHost() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    void SetPortInfo() override;
    QueueableStreamBufferPtrT CreateBuffer(size_t contextIndex) override;
    GC_ERROR LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) override;
    GC_ERROR LowLevelStartStreaming() override;
    GC_ERROR LowLevelStopStreaming() override;
    size_t LowLevelGetPayloadSize() override;

    GC_ERROR GXPrepare(uint32_t maxNumBuffers, size_t maxBufferSize) override;
    bool GXPrepared() override;
    WaitObject_t GXWaitObject() override { return m_outputQueueFilled; }
    GC_ERROR GXRetrieveBuffer(CStreamBufferGEV*& buffer, uint32_t timeoutMs) override;
    GC_ERROR GXQueueBuffer(CStreamBufferGEV* pBuffer) override;
    GC_ERROR GXDeregisterBuffer(CStreamBufferGEV* pBuffer) override;
    GC_ERROR GXFlushBuffers() override;
    GC_ERROR GXFinishGrab() override;
    void GXDestroy() override;

private:
    // The camera side, on the grab thread.
    GC_ERROR WaitRawFrame(CStreamBufferGEV*& pRaw, uint32_t timeoutMs, WaitObject_t stop) override;
    GC_ERROR RequeueRawFrame(CStreamBufferGEV* pRaw) override;
    // The processing, on the grab thread.
    bool IsProcessable(const CStreamBufferGEV& raw) override;
    bool Process(const CStreamBufferGEV& raw, CStreamBufferGEV& out, uint32_t* pStatus, std::string* pMessage) override;

    void StopGrabbing();
    void ReleaseRawBuffers();

    RegMapPtr m_ptrRegMap;
    PayloadControllerPtr m_ptrPayloadController;
    std::unique_ptr<Processing> m_ptrProcessing;
    WaitObject_t m_outputQueueFilled;
    CTofBufferQueues m_queues;
    CTofGrabLoop m_grabLoop;
    std::vector<std::unique_ptr<CStreamBufferGEV>> m_rawBuffers;
    int m_State;
};

}  // namespace ProducerHost
