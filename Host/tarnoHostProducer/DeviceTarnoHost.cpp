#include "DeviceTarnoHost.h"

#include "CameraDevicePortTarnoHost.h"
#include "FirmwareVersionCheck.h"
#include "StreamTarnoHost.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/LastError.h>
#include <SupportLib/Trace.h>

#include <exception>
#include <string>

namespace ProducerHost {

namespace {
const uint32_t cTraceDevice = 0x10;
}  // namespace

CDeviceTarnoHost::CDeviceTarnoHost(EnumerationInfoPtr psDeviceInfo, GenTLHandle_t hParent,
                                   DEVICE_ACCESS_FLAGS iOpenFlags)
    : CDeviceGEV(psDeviceInfo, hParent, iOpenFlags) {}

CDeviceTarnoHost::~CDeviceTarnoHost() {
    scoped_lock lock(m_lock);
    DestroyInternal();
    m_ptrPayloadController.reset();
    m_ptrRegMap.reset();
}

void CDeviceTarnoHost::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, "Korvel tarno GenTL Device Port", "TLDevice", "DevicePort",
                                            "Korvel", "tarno GenTL Producer", "2.0.0.0", "GEV", "tarno"));
}

boost::shared_ptr<CDefaultPort<IPort>> CDeviceTarnoHost::CreateCameraDevicePort() {
    return boost::shared_ptr<CDefaultPort<IPort>>(
        new CCameraDevicePortTarnoHost(m_pControlChannel, m_psDeviceInfo, m_nAccessStatus));
}

GC_ERROR CDeviceTarnoHost::Initialize() {
    scoped_lock lock(m_lock);
    GC_ERROR rc = CDeviceGEV::Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    try {
        CCameraDevicePortTarnoHost& port = dynamic_cast<CCameraDevicePortTarnoHost&>(*m_psCameraDevicePort);
        m_ptrRegMap = port.GetRegMap();
        if (!m_ptrRegMap) throw std::runtime_error("The remote port has no host register table.");
        rc = CheckDeviceFirmwareVersion();
        if (rc != GC_ERR_SUCCESS) return rc;
        m_ptrPayloadController = std::make_shared<PayloadController>(m_ptrRegMap);
    } catch (const std::exception& e) {
        UTIL_TRACE(2, cTraceDevice, std::string("Failed to initialize device port: ") + e.what());
        SetLastError(GC_ERR_IO, e.what());
        return cLastErrorAlreadySet;
    }
    // All four are always attempted.
    const uint32_t properties[] = {Gx::ControlChannel::WriteRegTimeout, Gx::ControlChannel::WriteMemTimeout,
                                   Gx::ControlChannel::ReadRegTimeout, Gx::ControlChannel::ReadMemTimeout};
    bool allSet = true;
    for (uint32_t property : properties) {
        uint32_t value = cControlTimeout_ms;
        allSet = m_pControlChannel->SetProperty(property, &value, sizeof(value)) == GX_STATUS_SUCCESS && allSet;
    }
    return allSet ? GC_ERR_SUCCESS : GC_ERR_IO;
}

void CDeviceTarnoHost::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
    m_ptrPayloadController.reset();
    m_ptrRegMap.reset();
}

GC_ERROR CDeviceTarnoHost::CheckDeviceFirmwareVersion() {
    TarnoRegisters::Str256Register::value_type raw{};
    if (!m_ptrRegMap->DeviceFirmwareVersion_pValue->get(raw)) {
        UTIL_TRACE(2, cTraceDevice, "Failed to retrieve the device firmware version.");
        return cLastErrorAlreadySet;
    }
    std::string message;
    if (IsFirmwareSupported(std::string(raw.begin(), raw.end()), &message)) return GC_ERR_SUCCESS;
    UTIL_TRACE(2, cTraceDevice, message);
    SetLastError(GC_ERR_ERROR, message.c_str());
    return cLastErrorAlreadySet;
}

GC_ERROR CDeviceTarnoHost::CreateStream(uint32_t index, DS_HANDLE* phDataStream) {
    return CDeviceGEV::CreateStream(index, phDataStream);
}

StreamPtrT CDeviceTarnoHost::CreateStreamGEV(size_t index, CDeviceInfoGEV* pDeviceInfo) {
    if (index >= m_streamIndex.GetModuleCount()) throw std::out_of_range("CDeviceTarnoHost: no such data stream");
    return StreamPtrT(new CStreamTarnoHost(m_streamIndex.GetEnumerationInfoPtr(index), m_hThis, pDeviceInfo,
                                           static_cast<uint16_t>(index), m_pControlChannel, m_psCameraDevicePort.get(),
                                           m_ptrRegMap, m_ptrPayloadController, m_nAccessStatus));
}

}  // namespace ProducerHost
