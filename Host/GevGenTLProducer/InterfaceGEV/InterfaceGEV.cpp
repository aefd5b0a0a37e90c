#include "InterfaceGEV.h"

#include "DeviceGEV.h"
#include "DeviceInfoGEV.h"
#include "TarnoFamily.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/HandleMapper.h>

#include "gxapi/GxLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {
const char* const cNoDevice = "No device selected";
const char* const cNoDeviceCap = "No Device selected";
}  // namespace

bool CInterfaceGEV::ToFDevicesEnabled() {
    // Read once per process, at the first discovery answer: later changes of the
    // environment do not change which cameras are listed.
    static const bool enabled = [] {
        const char* value = std::getenv("GEV_GENTL_ENABLE_TOF_DEVICES");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

CInterfaceGEV::CInterfaceGEV(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent)
    : CDefaultInterface(psInterfaceInfo, hParent), m_gxapiInitialized(false) {}

CInterfaceGEV::~CInterfaceGEV() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

GC_ERROR CInterfaceGEV::Initialize() {
    scoped_lock lock(m_lock);
    typedef CRegisterMap R;
    m_oRegMap.AddReg64(INTERFACE_REG_GEV_DEVICE_MACADDRESS, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(INTERFACE_REG_GEV_DEVICE_IPADDRESS, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(INTERFACE_REG_GEV_DEVICE_SUBNETMASK, R::ACCESS_READWRITE, 0, this);
    Gx::Init();
    m_gxapiInitialized = true;
    return CDefaultInterface::Initialize();
}

void CInterfaceGEV::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CInterfaceGEV::DestroyInternal() {
    scoped_lock lock(m_lock);
    CDefaultInterface::DestroyInternal();
    if (m_gxapiInitialized) {
        Gx::Exit();
        m_gxapiInitialized = false;
    }
}

void CInterfaceGEV::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "Korvel GEV GenTL Interface Module", "TLInterface",
                                            "InterfacePort", "Korvel", "GEV GenTL Producer", "1.0.0.0", "GEV",
                                            "Korvel GEV GenTL Producer"));
}

CInterfaceGEV::CBusyMark::~CBusyMark() {
    scoped_lock lock(m_owner.m_lock);
    m_owner.m_busy.erase(m_id);
}

bool CInterfaceGEV::ListKnown() {
    scoped_lock lock(m_lock);
    return m_bList;
}

void CInterfaceGEV::AddDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                              const sockaddr* pInterfaceAddr) {
    scoped_lock lock(m_lock);
    if (pDiscoveryInfo == nullptr) return;
    if (!ToFDevicesEnabled()) {
        // Left to the ToF producer: its family's cameras, which it lists, and any camera with
        // "tof" in its model name. Installed together, the two producers list each camera once.
        if (CTarnoFamily::IsFamilyModel(pDiscoveryInfo->Description.ModelName)) return;
        std::string model = GevFieldText(pDiscoveryInfo->Description.ModelName);
        std::transform(model.begin(), model.end(), model.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (model.find("tof") != std::string::npos) return;
    }
    AddListedDevice(pDeviceAddr, pDiscoveryInfo, pInterfaceAddr);
}

void CInterfaceGEV::AddListedDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                                    const sockaddr* pInterfaceAddr) {
    scoped_lock lock(m_lock);
    if (pDiscoveryInfo == nullptr) return;
    CDeviceInfoGEV info(pDeviceAddr, pDiscoveryInfo, pInterfaceAddr);
    size_t index = 0;
    if (m_deviceIndex.GetEnumerationInfoIndexByIdentifier(info.GetIdentifier(), &index)) {
        // A camera that is not open and now answers from another address is refreshed, so
        // the list never points at an address the camera left; an open one keeps its record.
        CDeviceInfoGEV* known = dynamic_cast<CDeviceInfoGEV*>(m_deviceIndex.GetEnumerationInfo(index));
        const bool moved = known != nullptr && !m_deviceIndex.GetModule(index) &&
                           known->GetDeviceIpAddress() != info.GetDeviceIpAddress();
        if (moved) {
            m_deviceIndex.ReplaceInfo(index, info.Clone());
        }
    }
    m_deviceIndex.AddInfo(info);
}

GC_ERROR CInterfaceGEV::IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) {
    {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    }
    // The answers are collected without the module lock. An infinite timeout (GENTL_INFINITE,
    // or the 32-bit infinite value) is capped so that the call returns at all; a finite one
    // is the consumer's choice.
    const uint64_t cInfiniteDiscoveryTimeout_ms = 5000;
    const uint32_t timeout = iTimeout >= 0xFFFFFFFFull ? static_cast<uint32_t>(cInfiniteDiscoveryTimeout_ms)
                                                       : static_cast<uint32_t>(iTimeout);
    CDiscoveryAnswers answers;
    {
        std::lock_guard<std::mutex> discovery(m_discoveryLock);
        Gx::Enumerator::Discover(&answers, timeout, 0, nullptr);
    }
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    m_deviceIndex.PrepareUpdate();
    for (const CDiscoveryAnswers::Answer& answer : answers.Answers()) {
        AddDevice(reinterpret_cast<const sockaddr*>(&answer.device), &answer.info,
                  reinterpret_cast<const sockaddr*>(&answer.iface));
    }
    if (pbChanged != nullptr) {
        *pbChanged = m_deviceIndex.IsChanged();
    }
    m_bList = true;
    m_deviceIndex.RemoveNotUpdatedInfos();
    if (m_deviceIndex.Empty()) {
        m_selectedDeviceIndex = 0;
        m_oRegMap.SetReg(INTERFACE_REG_DEVICE_SELECTOR, 0);
        m_oRegMap.SetReg(INTERFACE_REG_DEVICE_SELECTORMAX, 0);
        m_oRegMap.SetTextRegisters({{INTERFACE_REG_DEVICE_ID, cNoDevice},
                                    {INTERFACE_REG_DEVICE_VENDOR, cNoDevice},
                                    {INTERFACE_REG_DEVICE_MODEL, cNoDevice},
                                    {INTERFACE_REG_DEVICE_SERIAL, cNoDeviceCap}});
        return GC_ERR_SUCCESS;
    }
    m_selectedDeviceIndex = std::min(m_selectedDeviceIndex, m_deviceIndex.GetMaxIndex());
    m_oRegMap.SetReg(INTERFACE_REG_DEVICE_SELECTOR, m_selectedDeviceIndex);
    if (!UpdateGevRegisters(m_selectedDeviceIndex)) {
        return GC_ERR_NOT_AVAILABLE;
    }
    UpdateEnumerationInfo(m_selectedDeviceIndex);
    return GC_ERR_SUCCESS;
}

bool CInterfaceGEV::UpdateGevRegisters(uint32_t index) {
    if (index >= m_deviceIndex.GetModuleCount()) return false;
    const CDeviceInfoGEV* info = dynamic_cast<const CDeviceInfoGEV*>(m_deviceIndex.GetEnumerationInfo(index));
    if (info == nullptr) return false;
    m_oRegMap.SetReg64(INTERFACE_REG_GEV_DEVICE_MACADDRESS, static_cast<uint64_t>(info->GetDeviceMacAddress()));
    m_oRegMap.SetReg(INTERFACE_REG_GEV_DEVICE_IPADDRESS, info->GetDeviceIpAddress());
    m_oRegMap.SetReg(INTERFACE_REG_GEV_DEVICE_SUBNETMASK, info->GetDeviceSubnet());
    return true;
}

bool CInterfaceGEV::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    const bool served = CDefaultInterface::RegisterSpaceWrite(iAddress, pData, iSize);
    if (served && iAddress == INTERFACE_REG_DEVICE_SELECTOR) {
        UpdateGevRegisters(m_selectedDeviceIndex);
    }
    return served;
}

bool CInterfaceGEV::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    return CDefaultInterface::RegisterSpaceRead(iAddress, pData, iSize);
}

GC_ERROR CInterfaceGEV::IFGetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                        void* pBuffer, size_t* piSize) {
    if (iInfoCmd != DEVICE_INFO_TIMESTAMP_FREQUENCY) {
        if (!ListKnown()) {
            const GC_ERROR rc = IFUpdateDeviceList(nullptr, 1000);
            if (rc != GC_ERR_SUCCESS) return rc;
        }
        return CDefaultInterface::IFGetDeviceInfo(sDeviceID, iInfoCmd, piType, pBuffer, piSize);
    }
    // The frequency is read from the camera: asked of the open device, outside this lock.
    DevicePtrT device;
    {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
        size_t index = 0;
        if (!m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index)) return GC_ERR_INVALID_ID;
        device = m_deviceIndex.GetModule(index);
    }
    CDeviceGEV* gev = dynamic_cast<CDeviceGEV*>(device.get());
    if (gev == nullptr) {
        if (piType != nullptr) *piType = INFO_DATATYPE_UINT64;
        return GC_ERR_NOT_AVAILABLE;
    }
    return gev->GetTimestampFrequencyInfo(piType, pBuffer, piSize);
}

GC_ERROR CInterfaceGEV::IFOpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) {
    if (!ListKnown()) {
        const GC_ERROR rc = IFUpdateDeviceList(nullptr, 1000);
        if (rc != GC_ERR_SUCCESS) return rc;
    }
    EnumerationInfoPtr info;
    {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
        size_t index = 0;
        if (!m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index)) return GC_ERR_INVALID_ID;
        if (m_deviceIndex.GetModule(index) || m_busy.count(sDeviceID) != 0) return GC_ERR_RESOURCE_IN_USE;
        info = m_deviceIndex.GetEnumerationInfoPtr(index);
        m_busy.insert(sDeviceID);
    }
    const CBusyMark mark(*this, sDeviceID);
    // The camera is opened outside the lock; the device enters the list afterwards.
    const boost::shared_ptr<CDeviceGEV> device = NewDevice(info, iOpenFlags);
    const GC_ERROR rc = device->Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    {
        scoped_lock lock(m_lock);
        size_t index = 0;
        if (m_initialized && m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index) &&
            !m_deviceIndex.GetModule(index)) {
            const GenTLHandle_t h = HandleMapper::AddDevice(device);
            device->SetGenTLModuleHandle(h);
            m_deviceIndex.AddModule(index, device);
            if (index == m_selectedDeviceIndex) {
                m_oRegMap.SetReg(INTERFACE_REG_DEVICE_ACCESS_STATUS, static_cast<uint32_t>(device->GetAccessMode()));
            }
            *phDevice = h;
            return GC_ERR_SUCCESS;
        }
    }
    // The list lost the camera (or the interface closed) meanwhile: the camera is let go.
    device->Destroy();
    return GC_ERR_NOT_AVAILABLE;
}

GC_ERROR CInterfaceGEV::DevClose(const char* sDeviceID) {
    DevicePtrT device;
    {
        scoped_lock lock(m_lock);
        if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
        size_t index = 0;
        if (!m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index)) return GC_ERR_INVALID_ID;
        device = m_deviceIndex.TakeModuleAtIndex(index);
        if (!device) return GC_ERR_INVALID_PARAMETER;
        if (index == m_selectedDeviceIndex) m_oRegMap.SetReg(INTERFACE_REG_DEVICE_ACCESS_STATUS, 0);
        m_busy.insert(sDeviceID);
    }
    // Off the list; the camera is released outside the lock (it may not answer for a while).
    const CBusyMark mark(*this, sDeviceID);
    device->Destroy();
    return GC_ERR_SUCCESS;
}

GC_ERROR CInterfaceGEV::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    // The list update command discovers without the module lock, as IFUpdateDeviceList does:
    // every write the register map would accept within the command register (any size that
    // fits, at any of its bytes) takes this path. A write that does not fit goes to the map,
    // which refuses it before any callback runs.
    if (iAddress >= INTERFACE_REG_UPDATE_DISCOVER && iAddress < INTERFACE_REG_UPDATE_DISCOVER + 4 &&
        piSize != nullptr && pBuffer != nullptr && *piSize <= INTERFACE_REG_UPDATE_DISCOVER + 4 - iAddress) {
        const GC_ERROR rc = IFUpdateDeviceList(nullptr, 500);
        return rc == GC_ERR_NOT_INITIALIZED ? rc : GC_ERR_SUCCESS;
    }
    return CDefaultInterface::WritePort(iAddress, pBuffer, piSize);
}

boost::shared_ptr<CDeviceGEV> CInterfaceGEV::NewDevice(EnumerationInfoPtr info, DEVICE_ACCESS_FLAGS iOpenFlags) {
    return boost::shared_ptr<CDeviceGEV>(new CDeviceGEV(info, m_hThis, iOpenFlags));
}

GC_ERROR CInterfaceGEV::CreateDevice(uint32_t index, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) {
    scoped_lock lock(m_lock);
    const EnumerationInfoPtr info = m_deviceIndex.GetEnumerationInfoPtr(index);  // throws past the list
    const boost::shared_ptr<CDeviceGEV> device = NewDevice(info, iOpenFlags);
    const GC_ERROR rc = device->Initialize();
    if (rc != GC_ERR_SUCCESS) {
        return rc;
    }
    const GenTLHandle_t h = HandleMapper::AddDevice(device);
    device->SetGenTLModuleHandle(h);
    m_deviceIndex.AddModule(index, device);
    *phDevice = h;
    return GC_ERR_SUCCESS;
}
