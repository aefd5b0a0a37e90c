#include "CameraDevicePortTarnoHost.h"

#include "RegAccessForwarder.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/DefaultUrlInfo.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/LastError.h>
#include <GenTLProducerBase/ProducerHooks.h>
#include <RegisterMap/DynamicLengthArrayRegister.h>
#include <SupportLib/Trace.h>

#include <exception>
#include <string>
#include <vector>

namespace ProducerHost {

namespace {
const uint32_t cTraceDevice = 0x10;
const char cPortId[] = "Korvel tarno Device Port";
}  // namespace

CCameraDevicePortTarnoHost::CCameraDevicePortTarnoHost(Gx::ControlChannel* pControlChannel,
                                                       EnumerationInfoPtr psDeviceInfo,
                                                       DEVICE_ACCESS_STATUS_LIST nAccessStatus)
    : CCameraDevicePortGEV(pControlChannel, psDeviceInfo, nAccessStatus) {}

CCameraDevicePortTarnoHost::~CCameraDevicePortTarnoHost() {
    scoped_lock lock(m_lock);
    m_pRouter.reset();
    m_ptrRegMap.reset();
}

void CCameraDevicePortTarnoHost::SetPortInfo() {
    scoped_lock lock(m_lock);
    const std::string vendor = GetStringFromEnumerationInfo(m_psDeviceInfo, DEVICE_INFO_VENDOR, false);
    const std::string model = GetStringFromEnumerationInfo(m_psDeviceInfo, DEVICE_INFO_MODEL, false);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Big, cPortId, "Device", "Device", vendor.c_str(), model.c_str(),
                                            "2.0.0.0", "GEV", "tarno"));
}

GC_ERROR CCameraDevicePortTarnoHost::ConfigureRegMap() {
    try {
        // The forwarder reaches the camera through the GigE port itself, past the host table.
        auto read = [this](uint64_t address, void* data, uint64_t* size) -> int {
            size_t n = static_cast<size_t>(*size);
            const GC_ERROR rc = CCameraDevicePortGEV::ReadPort(address, data, &n);
            *size = n;
            return rc;
        };
        auto write = [this](uint64_t address, const void* data, uint64_t* size) -> int {
            size_t n = static_cast<size_t>(*size);
            const GC_ERROR rc = CCameraDevicePortGEV::WritePort(address, data, &n);
            *size = n;
            return rc;
        };
        auto forwarder = std::make_shared<RegAccessForwarder>(read, write);
        m_ptrRegMap = std::make_shared<TarnoRegisters>(forwarder);
    } catch (const std::exception& e) {
        UTIL_TRACE(2, cTraceDevice, std::string("Failed to initialize device port's register map: ") + e.what());
        SetLastError(GC_ERR_IO, e.what());
        return cLastErrorAlreadySet;
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR CCameraDevicePortTarnoHost::Initialize() {
    scoped_lock lock(m_lock);
    SetPortInfo();
    // Camera accesses need the port marked initialised before the table is built over it.
    m_initialized = true;
    GC_ERROR rc = ConfigureRegMap();
    if (rc != GC_ERR_SUCCESS) return rc;

    std::vector<uint8_t> xml;
    EnumerationInfoPtr url;
    if (!GetXmlFileData(cPortId, xml, url, cHostDescriptionAddress)) {
        SetLastError(GC_ERR_ERROR, "The host description is missing from the library.");
        return cLastErrorAlreadySet;
    }
    const size_t length = (xml.size() + 3) & ~size_t(3);
    auto description = std::make_shared<register_layer::DynamicLengthArrayRegister>(cHostDescriptionAddress, length);
    if (!xml.empty() && !description->write(xml.data(), xml.size(), 0)) {
        SetLastError(GC_ERR_ERROR, "The host description cannot be stored.");
        return cLastErrorAlreadySet;
    }
    m_ptrRegMap->addRegister(description);

    auto table = std::static_pointer_cast<register_layer::RegisterMap>(m_ptrRegMap);
    m_pRouter.reset(new CHostPortRouter(
        table,
        [this](uint64_t address, void* buffer, size_t* size) {
            return CCameraDevicePortGEV::ReadPort(address, buffer, size);
        },
        [this](uint64_t address, const void* buffer, size_t* size) {
            return CCameraDevicePortGEV::WritePort(address, buffer, size);
        }));
    m_pRouter->SetReadOnlyRange(cHostDescriptionAddress, length);
    m_urlInfos.addUrl(url);
    return GC_ERR_SUCCESS;
}

void CCameraDevicePortTarnoHost::Destroy() {
    scoped_lock lock(m_lock);
    CCameraDevicePortGEV::Destroy();
    m_pRouter.reset();
    m_ptrRegMap.reset();
}

GC_ERROR CCameraDevicePortTarnoHost::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    // One lock for the host table and the camera: the register layer has none of its own.
    scoped_lock lock(m_lock);
    if (!m_initialized || !m_pRouter) return GC_ERR_NOT_INITIALIZED;
    if (m_nAccessStatus == DEVICE_ACCESS_STATUS_NOACCESS) return GC_ERR_ACCESS_DENIED;
    return m_pRouter->Read(iAddress, pBuffer, piSize);
}

GC_ERROR CCameraDevicePortTarnoHost::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized || !m_pRouter) return GC_ERR_NOT_INITIALIZED;
    if (m_nAccessStatus != DEVICE_ACCESS_STATUS_READWRITE && m_nAccessStatus != DEVICE_ACCESS_STATUS_OPEN_READWRITE)
        return GC_ERR_ACCESS_DENIED;
    return m_pRouter->Write(iAddress, pBuffer, piSize);
}

}  // namespace ProducerHost
