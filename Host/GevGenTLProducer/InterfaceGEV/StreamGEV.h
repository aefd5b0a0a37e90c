// Data stream module of an opened GigE Vision device: completes the framework's data
// stream with one socket stream grabber bound to the device's stream channel, and adds
// the GigE stream registers (grabber statistics and settings, destination, socket
// buffer size). Buffers are attached to the grabber the first time they are queued and
// re-queued by handle afterwards. Also the base of the ToF data stream.
#ifndef INTERFACEGEV_STREAMGEV_H
#define INTERFACEGEV_STREAMGEV_H

#include <GenTLProducerBase/DefaultStream.h>

#include "StreamBufferGEV.h"
#include "gxapi/ControlChannel.h"
#include "gxapi/StreamGrabber.h"
#include "gxapi/StreamParamHelper.h"

#include <netinet/in.h>

#include <cstdint>
#include <string>

class CDeviceInfoGEV;

class CStreamGEV : public CDefaultStream {
public:
    enum ETransmissionType : uint32_t {
        TransmissionType_UseCameraConfig = 0,
        TransmissionType_Unicast = 1,
        TransmissionType_Multicast = 2,
        TransmissionType_LimitedBroadcast = 3,
        TransmissionType_SubnetDirectedBroadcast = 4,
        TransmissionType_Count = 5
    };

    enum RegGEVTable : uint64_t {
        STREAM_REG_STATISTIC_TOTAL_BUFFER_COUNT = 0xA00,
        STREAM_REG_STATISTIC_FAILED_BUFFER_COUNT = 0xA08,
        STREAM_REG_STATISTIC_BUFFER_UNDERRUN_COUNT = 0xA10,
        STREAM_REG_STATISTIC_TOTAL_PACKET_COUNT = 0xA18,
        STREAM_REG_STATISTIC_FAILED_PACKET_COUNT = 0xA20,
        STREAM_REG_STATISTIC_RESEND_REQUEST_COUNT = 0xA28,
        STREAM_REG_STATISTIC_RESEND_PACKET_COUNT = 0xA30,
        STREAM_REG_ENABLERESEND = 0xA38,
        STREAM_REG_TYPE = 0xA3C,
        STREAM_REG_FRAMERETENTION = 0xA40,
        STREAM_REG_PACKETTIMEOUT = 0xA44,
        STREAM_REG_RECEIVEWINDOWSIZE = 0xA48,
        STREAM_REG_RESENDREQUESTTHRESHOLD = 0xA4C,
        STREAM_REG_RESENDREQUESTBATCHING = 0xA50,
        STREAM_REG_RESENDTIMEOUT = 0xA54,
        STREAM_REG_RESENDREQUESTRESPONSETIMEOUT = 0xA58,
        STREAM_REG_MAXIMUMNUMBERRESENDREQUESTS = 0xA5C,
        STREAM_REG_DESTINATIONPORT_USED = 0xA60,
        STREAM_REG_TRANSMISSIONTYPE = 0xA64,
        STREAM_REG_DESTINATIONADDR = 0xA68,
        STREAM_REG_DESTINATIONPORT = 0xA7C,
        STREAM_REG_TYPE_IS_WINDOWS_FILTER_DRIVER_AVAILABLE = 0xA80,
        STREAM_REG_TYPE_IS_WINDOWS_INTEL_PERFORMANCE_DRIVER_AVAILABLE = 0xA84,
        STREAM_REG_TYPE_IS_SOCKET_DRIVER_AVAILABLE = 0xA88,
        STREAM_REG_STATUS_IS_PREPARED = 0xA8C,
        STREAM_REG_ACCESSMODE = 0xA90,
        STREAM_REG_SOCKETBUFFERSIZE = 0xA94,
        STREAM_REG_SOCKETBUFFERSIZE_MAX = 0xA98
    };

    static constexpr uint32_t cDefaultReceiveWindowSize = 10;
    static constexpr uint32_t cSocketBufferSizeCap_kB = 2048;
    static constexpr uint32_t cSocketBufferSizeUnreadable_kB = 64;
    static constexpr size_t cDestinationAddrSize = 20;

    CStreamGEV(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent, CDeviceInfoGEV* pDeviceInfo,
               uint16_t streamChannelIndex, Gx::ControlChannel* pControlChannel, CDefaultPort<IPort>* pCameraDevicePort,
               const DEVICE_ACCESS_STATUS_LIST& accessMode);
    ~CStreamGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    void SetPortInfo() override;
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;
    QueueableStreamBufferPtrT CreateBuffer(size_t contextIndex) override;
    GC_ERROR LowLevelPrepareGrab() override;
    GC_ERROR LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) override;
    GC_ERROR LowLevelFinishGrab() override;
    GC_ERROR LowLevelStartStreaming() override { return GC_ERR_SUCCESS; }
    GC_ERROR LowLevelStopStreaming() override { return GC_ERR_SUCCESS; }
    GC_ERROR LowLevelRegisterBuffer(CQueueableStreamBuffer*) override { return GC_ERR_SUCCESS; }
    GC_ERROR LowLevelDeregisterBuffer(CQueueableStreamBuffer* pBuffer) override;
    GC_ERROR LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) override;
    WaitObject_t LowLevelGetOutputQueueWaitObject() override { return GXWaitObject(); }
    GC_ERROR LowLevelUpdateQueues() override;
    size_t LowLevelGetPayloadSize() override { return 0; }

    virtual void DumpQueueLevels(const char* title);
    virtual GC_ERROR GXCreate(Gx::StreamGrabber::Types type);
    virtual GC_ERROR GXPrepare(uint32_t maxNumBuffers, size_t maxBufferSize);
    virtual bool GXPrepared() { return m_isPrepared; }
    virtual WaitObject_t GXWaitObject() { return m_lowLevelOutputQueueFilled; }
    virtual GC_ERROR GXRetrieveBuffer(CStreamBufferGEV*& buffer, uint32_t timeoutMs);
    virtual GC_ERROR GXQueueBuffer(CStreamBufferGEV* pBuffer);
    virtual GC_ERROR GXDeregisterBuffer(CStreamBufferGEV* pBuffer);
    virtual GC_ERROR GXFlushBuffers();
    virtual GC_ERROR GXFinishGrab();
    virtual void GXDestroy();

    GXSTATUS SetupExtendedIdMode(bool enableExtendedId, bool& isExtendedIdEnabled);
    GXSTATUS SetupStreamProperties();
    void SetupSocketProperties();
    size_t DeduceMaxBufferSize(size_t minimumSize);
    GC_ERROR RetrieveBuffers(Queue destQueue, QueueEnd where);

    GC_ERROR ChangeTransmissionType(ETransmissionType type);
    GC_ERROR ChangeDestinationIp(uint32_t address);
    GC_ERROR ChangeDestinationPort(uint32_t port);
    // The kernel's receive buffer limit in kB; 64 when the file cannot be read or parsed.
    static uint32_t DetermineSocketBufferSizeMaxValue(const char* path = "/proc/sys/net/core/rmem_max");

    // The "Error 0x..: text" report of a transport failure: traced, stored as the last
    // error; returns the code that says so.
    static GC_ERROR ReportGxError(GXSTATUS status);

protected:
    // Creates the transport's grabber; derived classes and tests may supply another.
    virtual GXSTATUS CreateStreamGrabber(Gx::StreamGrabber::Types type, const sockaddr* pDeviceAddress,
                                         const sockaddr* pInterfaceAddress, const sockaddr* pMulticastAddress,
                                         Gx::StreamGrabber** ppGrabber);
    // The camera's stream channel packet size (bytes); false when the camera cannot tell.
    bool ReadPacketSize(uint32_t* pPacketSize, GXSTATUS* pStatus);
    // The block id mode the camera's channel is configured for, without changing it.
    void ReadExtendedIdMode(bool& isExtendedIdEnabled);
    // The camera's time stamp frequency in ticks per second; 0 when unknown.
    uint64_t ReadTimestampFrequency();
    // Reads the camera's own stream channel destination into the UseCameraConfig entry.
    void ReadCameraDestination();
    // The destination the camera is given when the stream opens its channel.
    sockaddr_in CameraDestination(const sockaddr_in& grabberAddress) const;
    void DetachAll();
    void RefuseWhilePrepared(const char* what) const;
    uint32_t StreamChannelRegister(uint32_t base) const { return base + 0x40u * m_streamChannelIndex; }
    uint64_t GrabberStatistic(Gx::StreamParamHelper::EStreamPropertyItem item, const char* failure);
    void SetGrabberProperty(Gx::StreamParamHelper::EStreamPropertyItem item, uint32_t value, const char* failure);
    void DestroyGEV();

    Gx::StreamGrabber* m_pStreamGrabber;
    CDefaultPort<IPort>* m_pCameraDevicePort;
    Gx::ControlChannel* m_pControlChannel;
    uint16_t m_streamChannelIndex;
    WaitObject_t m_lowLevelOutputQueueFilled;
    sockaddr m_interfaceAddressDoNotUse;
    sockaddr& m_interfaceAddress;
    sockaddr m_deviceAddressDoNotUse;
    sockaddr& m_deviceAddress;
    const uint32_t m_deviceSubNetMask;
    ETransmissionType m_currentTransmissionType;
    sockaddr_in m_destinationAddrRegs[TransmissionType_Count];
    Gx::StreamGrabber::Types m_eGrabberType;
    Gx::StreamParamHelper* m_pStreamParamHelper;
    bool m_bIsSocketDriverAvailable;
    bool m_bIsPerformanceDriverAvailable;
    bool m_bIsFilterDriverAvailable;
    bool m_isPrepared;
    uint32_t m_receiveWindowsSize;
    const DEVICE_ACCESS_STATUS_LIST m_accessModeDevice;

    // What the grabber was prepared with, so a start can tell whether it must prepare again.
    uint32_t m_preparedPacketSize;
    uint32_t m_preparedNumBuffers;
    size_t m_preparedBufferSize;
    // Whether this stream wrote the camera's stream channel (and so must close it).
    bool m_openedCameraChannel;
    uint64_t m_timestampFrequency;
    uint32_t m_socketBufferSizeMax_kB;
};

#endif
