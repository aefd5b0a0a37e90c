// Device module of a ToF camera: the GigE device with the ToF remote port, the firmware
// test at open, the payload controller and the ToF data stream.
#pragma once

#include "DeviceGEV.h"
#include "PayloadController.h"
#include "TarnoRegisters.h"

namespace ProducerHost {

class CDeviceTarnoHost : public CDeviceGEV {
public:
    // Every control channel transaction may take this long (ms).
    static constexpr uint32_t cControlTimeout_ms = 1000;

    CDeviceTarnoHost(EnumerationInfoPtr psDeviceInfo, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS iOpenFlags);
    ~CDeviceTarnoHost() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    void SetPortInfo() override;
    GC_ERROR CreateStream(uint32_t index, DS_HANDLE* phDataStream) override;

    // -10001 with the reason as last error when the firmware is older than 2.0 or unreadable.
    GC_ERROR CheckDeviceFirmwareVersion();

protected:
    boost::shared_ptr<CDefaultPort<IPort>> CreateCameraDevicePort() override;
    StreamPtrT CreateStreamGEV(size_t index, CDeviceInfoGEV* pDeviceInfo) override;

    RegMapPtr m_ptrRegMap;
    PayloadControllerPtr m_ptrPayloadController;
};

}  // namespace ProducerHost
