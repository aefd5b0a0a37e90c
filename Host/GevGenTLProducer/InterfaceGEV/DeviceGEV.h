// GenTL device module of a GigE Vision camera: opening it opens the GVCP control
// channel with the requested privilege and heartbeat; the device then owns the remote
// device port, the device event stream, the device-lost module event and its data
// streams. Its register map adds the link settings and the camera's addresses.
#ifndef INTERFACEGEV_DEVICEGEV_H
#define INTERFACEGEV_DEVICEGEV_H

#include <GenTLProducerBase/DefaultDevice.h>
#include <GenTLProducerBase/NodemapDeliveredEvent.h>

#include "gxapi/ControlChannel.h"
#include "gxapi/GxTypes.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

class CCameraEventStreamGEV;
class CDeviceInfoGEV;

class CDeviceGEV : public CDefaultDevice, public Gx::ControlChannel::SurpriseRemovalCallback {
public:
    enum RegGEVTable : uint64_t {
        DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT = 0xA00,
        DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT = 0xA04,
        DEVICE_REG_DEVICE_COMMANDDUPLICATIONENABLE = 0xA08,
        DEVICE_REG_DEVICE_STATISTICREADWRITETIMEOUTCOUNT = 0xA0C,
        DEVICE_REG_GEV_DEVICE_MACADDRESS = 0xA1C,
        DEVICE_REG_GEV_DEVICE_IPADDRESS = 0xA24,
        DEVICE_REG_GEV_DEVICE_SUBNETMASK = 0xA28,
        DEVICE_REG_GEV_DEVICE_GATEWAY = 0xA2C
    };

    // Which stream grabber the data streams use.
    enum StreamGrabberType { StreamGrabber_Socket = 0 };

    // Accepted range of the link command timeout (ms) and retry count registers: a
    // timeout of 0 ms would make every transaction fail.
    static constexpr uint32_t cMinLinkCommandTimeout_ms = 5;
    static constexpr uint32_t cMaxLinkCommandTimeout_ms = 3600000;
    static constexpr uint32_t cMaxLinkCommandRetryCount = 20;
    static constexpr uint32_t cDefaultHeartbeatTimeout_ms = 3000;
    // Maximum payload of a module-event record: the int32 value of the device-lost record.
    static constexpr size_t cModuleEventPayloadSize = 4;

    CDeviceGEV(EnumerationInfoPtr psDeviceInfo, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS iOpenFlags);
    ~CDeviceGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    // The teardown; also run by derived devices.
    void DestroyInternal();

    GC_ERROR DevGetPort(PORT_HANDLE* phRemoteDevice) override;
    void SetPortInfo() override;
    GC_ERROR Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR Unregister(EVENT_TYPE iEventID) override;
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;
    GC_ERROR CreateStream(uint32_t index, DS_HANDLE* phDataStream) override;

    // DEVICE_INFO_TIMESTAMP_FREQUENCY read from the camera under this device's lock, so
    // that the channel cannot go while it is asked; not available once closed.
    GC_ERROR GetTimestampFrequencyInfo(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize);

    // Runs on the channel's notification thread without the module lock.
    void OnSurpriseRemoval() override;

    // The heartbeat timeout for a new channel from GEV_HEARTBEAT_TIMEOUT (decimal ms);
    // unset, unparsable, zero or negative gives 3000.
    static uint32_t GetDefaultHeartbeatTimeout();
    // The channel privilege that an open flag asks for.
    static uint32_t PrivilegeFromOpenFlags(DEVICE_ACCESS_FLAGS iOpenFlags);
    // The transport's text of a status; empty when it has none.
    static std::string GxStatus2Msg(GXSTATUS status);

protected:
    virtual EnumerationInfoPtr CreateStreamInfo();
    virtual boost::shared_ptr<CDefaultPort<IPort>> CreateCameraDevicePort();
    // The GigE data stream of list entry index.
    virtual StreamPtrT CreateStreamGEV(size_t index, CDeviceInfoGEV* pDeviceInfo);
    virtual void InitProcessing() {}
    virtual void DeInitProcessing() {}

    // The record as a GigE record; null when it is none.
    CDeviceInfoGEV* GetDeviceInfoGEV() const;
    void UnregisterModuleEvent();
    void SetEndianessMechanism(uint32_t value);

    Gx::ControlChannel* m_pControlChannel;
    GenTLHandle_t m_hCameraDevicePort;
    boost::shared_ptr<CDefaultPort<IPort>> m_psCameraDevicePort;
    StreamGrabberType m_StreamGrabberType;
    boost::shared_ptr<CCameraEventStreamGEV> m_psEventStream;
    boost::shared_ptr<CNodemapDeliveredEvent> m_deviceModuleEvent;
};

#endif
