// Data stream module of an opened GigE Vision device: the grab session over the
// channel configuration of CStreamChannelGEV. It prepares the grabber (resources, the
// camera's channel), hands queued buffers to it only while an acquisition runs and
// takes completed ones back. Buffers are attached to the grabber when first handed over
// and re-queued by handle afterwards. Also the base of the ToF data stream, which
// replaces the GX operations to drive the grabber on buffers of its own.
#ifndef INTERFACEGEV_STREAMGEV_H
#define INTERFACEGEV_STREAMGEV_H

#include "StreamBufferGEV.h"
#include "StreamChannelGEV.h"

#include <cstdint>

class CStreamGEV : public CStreamChannelGEV {
public:
    CStreamGEV(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent, CDeviceInfoGEV* pDeviceInfo,
               uint16_t streamChannelIndex, Gx::ControlChannel* pControlChannel, CDefaultPort<IPort>* pCameraDevicePort,
               const DEVICE_ACCESS_STATUS_LIST& accessMode);
    ~CStreamGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    void SetPortInfo() override;
    QueueableStreamBufferPtrT CreateBuffer(size_t contextIndex) override;
    // Opens the acquisition: from here until LowLevelFinishGrab queued buffers go to the
    // grabber.
    GC_ERROR LowLevelPrepareGrab() override;
    GC_ERROR LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) override;
    GC_ERROR LowLevelFinishGrab() override;
    // The grabber takes frames only between these two: what arrives outside an
    // acquisition is read and dropped, never completes a later acquisition's buffer.
    GC_ERROR LowLevelStartStreaming() override;
    GC_ERROR LowLevelStopStreaming() override;
    GC_ERROR LowLevelRegisterBuffer(CQueueableStreamBuffer*) override { return GC_ERR_SUCCESS; }
    GC_ERROR LowLevelDeregisterBuffer(CQueueableStreamBuffer* pBuffer) override;
    // Outside an acquisition the buffer waits in the input queue.
    GC_ERROR LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) override;
    WaitObject_t LowLevelGetOutputQueueWaitObject() override { return GXWaitObject(); }
    GC_ERROR LowLevelUpdateQueues() override;
    size_t LowLevelGetPayloadSize() override { return 0; }

    // The buffer path. The low-level hooks reach it only through these virtuals, so a
    // derived stream can put its own buffers between the grabber and the consumer's.
    virtual void DumpQueueLevels(const char* title);
    virtual GC_ERROR GXPrepare(uint32_t maxNumBuffers, size_t maxBufferSize);
    virtual bool GXPrepared() { return m_isPrepared; }
    virtual WaitObject_t GXWaitObject() { return m_lowLevelOutputQueueFilled; }
    // Waits without the stream lock (a grab thread of a derived stream calls it so).
    virtual GC_ERROR GXRetrieveBuffer(CStreamBufferGEV*& buffer, uint32_t timeoutMs);
    virtual GC_ERROR GXQueueBuffer(CStreamBufferGEV* pBuffer);
    virtual GC_ERROR GXDeregisterBuffer(CStreamBufferGEV* pBuffer);
    virtual GC_ERROR GXFlushBuffers();
    virtual GC_ERROR GXFinishGrab();

    size_t DeduceMaxBufferSize(size_t minimumSize);
    GC_ERROR RetrieveBuffers(Queue destQueue, QueueEnd where);

protected:
    // What the grabber is asked to hold for the buffers announced now.
    struct SGrabberSize {
        uint32_t maxNumBuffers;
        size_t maxBufferSize;
    };
    SGrabberSize WantedGrabberSize();
    // Prepares the grabber unless it is prepared and, at a start, still fits.
    GC_ERROR PrepareGrabber(bool atStart);
    // The rules for preparing again, in one place.
    bool PreparedGrabberFits(const SGrabberSize& wanted);
    // GXFinishGrab and every buffer detached.
    void ReleaseGrabber();
    void DetachAll();
    void DestroyGEV();
    // Opens or closes the grabber's reception (see LowLevelStartStreaming).
    GC_ERROR SetReception(bool open);
    // Trace line and last error for a buffer an update handed to the grabber in vain.
    void ReportRefusedBuffer(CQueueableStreamBuffer* pBuffer, GC_ERROR rc);

    WaitObject_t m_lowLevelOutputQueueFilled;
    // Between LowLevelPrepareGrab and LowLevelFinishGrab: queued buffers go to the grabber.
    bool m_isAcquiring;
    // What the grabber was prepared with, so a start can tell whether it must prepare again.
    uint32_t m_preparedPacketSize;
    SGrabberSize m_preparedSize;
};

#endif
