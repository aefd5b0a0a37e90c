// The channel configuration of a GigE Vision data stream: which grabber receives
// (type, creation, its settings), where the camera sends (transmission type and
// destination, the camera's stream channel registers: packet size, block id mode,
// destination, opening and closing) and the GigE stream registers that expose all of
// it. What the grabber does with buffers, and when, is the grab session's business
// (CStreamGEV, which derives from this class).
#ifndef INTERFACEGEV_STREAMCHANNELGEV_H
#define INTERFACEGEV_STREAMCHANNELGEV_H

#include <GenTLProducerBase/DefaultStream.h>

#include "gxapi/ControlChannel.h"
#include "gxapi/StreamGrabber.h"
#include "gxapi/StreamParamHelper.h"

#include <netinet/in.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class CDeviceInfoGEV;

class CStreamChannelGEV : public CDefaultStream {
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
    // The longest time the timing registers take (ms): the receive thread compares times
    // as differences of a wrapping 32-bit millisecond count.
    static constexpr uint32_t cMaxTimeout_ms = 0x7FFFFFFF;
    static constexpr uint32_t cSocketBufferSizeCap_kB = 2048;
    static constexpr uint32_t cSocketBufferSizeUnreadable_kB = 64;
    static constexpr size_t cDestinationAddrSize = 20;

    CStreamChannelGEV(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent, CDeviceInfoGEV* pDeviceInfo,
                      uint16_t streamChannelIndex, Gx::ControlChannel* pControlChannel,
                      CDefaultPort<IPort>* pCameraDevicePort, const DEVICE_ACCESS_STATUS_LIST& accessMode);
    ~CStreamChannelGEV() override;

    // Probes the grabber types, declares the stream registers and creates the grabber.
    GC_ERROR Initialize() override;
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;
    // A value a register refuses leaves it as it was; the reason is the last error.
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;

    // Replaces the grabber (never while prepared); a failed creation keeps the old one.
    virtual GC_ERROR GXCreate(Gx::StreamGrabber::Types type);
    virtual void GXDestroy();

    GXSTATUS SetupExtendedIdMode(bool enableExtendedId, bool& isExtendedIdEnabled);
    GXSTATUS SetupStreamProperties();
    void SetupSocketProperties();

    GC_ERROR ChangeTransmissionType(ETransmissionType type);
    GC_ERROR ChangeDestinationIp(uint32_t address);
    GC_ERROR ChangeDestinationPort(uint32_t port);
    // The kernel's receive buffer limit in kB; 64 when the file cannot be read or parsed.
    static uint32_t DetermineSocketBufferSizeMaxValue(const char* path = "/proc/sys/net/core/rmem_max");

    // Dotted text of an IPv4 address in network order.
    static std::string Dotted(uint32_t addressNetworkOrder);
    // The "Error 0x..: text" report of a transport failure: traced, stored as the last
    // error; returns the code that says so.
    static GC_ERROR ReportGxError(GXSTATUS status);

protected:
    // A register value out of range, thrown by RegisterSpaceWrite: the register map puts
    // the old value back, WritePort reports the text.
    class value_refused : public std::runtime_error {
    public:
        explicit value_refused(const std::string& what) : std::runtime_error(what) {}
    };

    // The time written to a timing register, refused past cMaxTimeout_ms.
    static uint32_t TimeoutValue(const void* pData, size_t iSize, const char* name, uint64_t address);
    // Creates the transport's grabber; derived classes and tests may supply another.
    virtual GXSTATUS CreateStreamGrabber(Gx::StreamGrabber::Types type, const sockaddr* pDeviceAddress,
                                         const sockaddr* pInterfaceAddress, const sockaddr* pMulticastAddress,
                                         Gx::StreamGrabber** ppGrabber);
    // The camera's stream channel packet size (bytes); false when the camera cannot tell.
    bool ReadPacketSize(uint32_t* pPacketSize, GXSTATUS* pStatus);
    // The block id mode the grabber must expect: set on the camera when this stream
    // configures the channel, read as it is when it only listens.
    void ChooseBlockIdMode(bool& isExtendedIdEnabled);
    // The block id mode the camera's channel is configured for, without changing it.
    void ReadExtendedIdMode(bool& isExtendedIdEnabled);
    // The camera's time stamp frequency in ticks per second; 0 when unknown.
    uint64_t ReadTimestampFrequency();
    // Where the camera's stream channel sends now (port 0, 0.0.0.0 when unreadable).
    sockaddr_in ReadCameraChannelDestination();
    // Reads the camera's own stream channel destination into the UseCameraConfig entry.
    void ReadCameraDestination();
    // Listening on the camera's own configuration: whether the camera sends elsewhere
    // than the grabber listens (where it sends now in *pNow, when given).
    bool CameraDestinationMoved(sockaddr_in* pNow = nullptr);
    // Re-creates the grabber where the camera sends now when that moved (not prepared only).
    GC_ERROR FollowCameraDestination();
    // Gives the camera's stream channel the grabber's address, unless the stream only
    // listens on the camera's own configuration (the channel then belongs to whoever
    // configured it).
    GXSTATUS OpenCameraChannel(const sockaddr_in& grabberAddress);
    // Closes the channel when this stream opened it.
    GXSTATUS CloseCameraChannel();
    // The destination the camera is given when the stream opens its channel.
    sockaddr_in CameraDestination(const sockaddr_in& grabberAddress) const;
    void RefuseWhilePrepared(const char* what) const;
    uint32_t StreamChannelRegister(uint32_t base) const { return base + 0x40u * m_streamChannelIndex; }
    uint64_t GrabberStatistic(Gx::StreamParamHelper::EStreamPropertyItem item, const char* failure);
    void SetGrabberProperty(Gx::StreamParamHelper::EStreamPropertyItem item, uint32_t value, const char* failure);

    Gx::StreamGrabber* m_pStreamGrabber;
    CDefaultPort<IPort>* m_pCameraDevicePort;
    Gx::ControlChannel* m_pControlChannel;
    uint16_t m_streamChannelIndex;
    // Read as sockaddr_in, so aligned like one.
    alignas(sockaddr_in) sockaddr m_interfaceAddressDoNotUse;
    sockaddr& m_interfaceAddress;
    alignas(sockaddr_in) sockaddr m_deviceAddressDoNotUse;
    sockaddr& m_deviceAddress;
    const uint32_t m_deviceSubNetMask;
    ETransmissionType m_currentTransmissionType;
    sockaddr_in m_destinationAddrRegs[TransmissionType_Count];
    Gx::StreamGrabber::Types m_eGrabberType;
    Gx::StreamParamHelper* m_pStreamParamHelper;
    bool m_bIsSocketDriverAvailable;
    bool m_bIsPerformanceDriverAvailable;
    bool m_bIsFilterDriverAvailable;
    // The grabber holds its resources and the camera's channel is set up; the grab
    // session sets and clears it.
    bool m_isPrepared;
    uint32_t m_receiveWindowsSize;
    const DEVICE_ACCESS_STATUS_LIST m_accessModeDevice;
    // Whether this stream wrote the camera's stream channel (and so must close it).
    bool m_openedCameraChannel;
    uint64_t m_timestampFrequency;
    uint32_t m_socketBufferSizeMax_kB;
};

#endif
