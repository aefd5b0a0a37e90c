#include <GenTLProducerBase/DefaultInterface.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/InfoAnswer.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

namespace {
const char* const cNoDevice = "No device selected";
const char* const cNoDeviceCap = "No Device selected";
}  // namespace

CDefaultInterface::CDefaultInterface(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent)
    : CDefaultModule<IInterface>(hParent),
      m_psInterfaceInfo(psInterfaceInfo),
      m_selectedDeviceIndex(0),
      m_bList(false) {}

CDefaultInterface::~CDefaultInterface() {
    scoped_lock lock(m_lock);
    m_deviceIndex.Clear();
    m_psInterfaceInfo.reset();
}

GC_ERROR CDefaultInterface::Initialize() {
    scoped_lock lock(m_lock);
    CDefaultPort<IInterface>::Initialize();
    typedef CRegisterMap R;
    const EnumerationInfoPtr& info = m_psInterfaceInfo;
    m_oRegMap.AddReg(INTERFACE_REG_UPDATE_DISCOVER, R::ACCESS_WRITE, 0, this);
    m_oRegMap.AddRegs(INTERFACE_REG_ID, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, INTERFACE_INFO_ID, false).c_str(), 256, nullptr);
    m_oRegMap.AddRegs(INTERFACE_REG_DISPLAYNAME, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, INTERFACE_INFO_DISPLAYNAME, false).c_str(), 256, nullptr);
    m_oRegMap.AddReg(INTERFACE_REG_IFTLVERSION_MAJOR, R::ACCESS_READ, 1, this);
    m_oRegMap.AddReg(INTERFACE_REG_IFTLVERSION_MINOR, R::ACCESS_READ, 5, this);
    m_oRegMap.AddReg(INTERFACE_REG_IFTYPE, R::ACCESS_READ,
                     static_cast<uint32_t>(GetIntFromEnumerationInfo(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)),
                     nullptr);
    m_oRegMap.AddReg(INTERFACE_REG_DEVICE_COUNT, R::ACCESS_READ, 1, this);
    m_oRegMap.AddReg(INTERFACE_REG_DEVICE_SELECTOR, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(INTERFACE_REG_DEVICE_SELECTORMAX, R::ACCESS_READ, 0, this);
    m_oRegMap.AddRegs(INTERFACE_REG_DEVICE_ID, R::ACCESS_READ, cNoDevice, 256, nullptr);
    m_oRegMap.AddRegs(INTERFACE_REG_DEVICE_VENDOR, R::ACCESS_READ, cNoDevice, 64, nullptr);
    m_oRegMap.AddRegs(INTERFACE_REG_DEVICE_MODEL, R::ACCESS_READ, cNoDevice, 64, nullptr);
    m_oRegMap.AddRegs(INTERFACE_REG_DEVICE_SERIAL, R::ACCESS_READ, cNoDeviceCap, 64, nullptr);
    m_oRegMap.AddRegs(INTERFACE_REG_DEVICE_TLTYPE, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, INTERFACE_INFO_TLTYPE, false).c_str(), 32, nullptr);
    m_oRegMap.AddReg(INTERFACE_REG_DEVTLVERSION_MAJOR, R::ACCESS_READ, 1, this);
    m_oRegMap.AddReg(INTERFACE_REG_DEVTLVERSION_MINOR, R::ACCESS_READ, 5, this);
    m_oRegMap.AddReg(INTERFACE_REG_DEVICE_ACCESS, R::ACCESS_READ, 0, nullptr);
    m_oRegMap.AddReg(INTERFACE_REG_NUM_DEVICES_OPEN, R::ACCESS_READ, 0, nullptr);
    m_oRegMap.AddReg(INTERFACE_REG_DEVICE_ACCESS_STATUS, R::ACCESS_READ, 0, nullptr);
    MapModuleXml(INTERFACE_REG_XML_START);
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CDefaultInterface::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CDefaultInterface::DestroyInternal() {
    scoped_lock lock(m_lock);
    m_psInterfaceInfo.reset();
    m_selectedDeviceIndex = 0;
    m_bList = false;
    m_deviceIndex.Clear();
    HandleMapper::RemoveInterface(m_hThis);
    CDefaultModule<IInterface>::DestroyInternal();
}

std::string CDefaultInterface::GetIdentifier() {
    scoped_lock lock(m_lock);
    return GetStringFromEnumerationInfo(m_psInterfaceInfo, INTERFACE_INFO_ID, false);
}

GC_ERROR CDefaultInterface::IFUpdateDeviceList(bool8_t* pbChanged, uint64_t) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (pbChanged) *pbChanged = false;
    const uint32_t maxIndex = m_deviceIndex.GetMaxIndex();
    if (m_selectedDeviceIndex > maxIndex) m_selectedDeviceIndex = maxIndex;
    m_oRegMap.SetReg(INTERFACE_REG_DEVICE_SELECTOR, m_selectedDeviceIndex);
    try {
        UpdateEnumerationInfo(m_selectedDeviceIndex);
    } catch (const std::exception&) {
        // A text longer than its register keeps the previous texts; the list itself is fine.
    }
    m_bList = true;
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultInterface::IFGetNumDevices(uint32_t* piNumDevices) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!m_bList) return GC_ERR_NOT_AVAILABLE;
    if (!piNumDevices) return GC_ERR_INVALID_PARAMETER;
    *piNumDevices = static_cast<uint32_t>(m_deviceIndex.GetModuleCount());
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultInterface::IFGetDeviceID(uint32_t iIndex, char* sIDeviceID, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    return m_deviceIndex.GetID(iIndex, sIDeviceID, piSize);
}

GC_ERROR CDefaultInterface::IFGetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                            void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!m_bList) {
        const GC_ERROR r = IFUpdateDeviceList(nullptr, 1000);
        if (r != GC_ERR_SUCCESS) return r;
    }
    if (m_deviceIndex.Empty()) return GC_ERR_NOT_INITIALIZED;
    size_t index = 0;
    if (!m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index)) return GC_ERR_INVALID_ID;
    const DevicePtrT device = m_deviceIndex.GetModule(index);
    if (iInfoCmd == DEVICE_INFO_ACCESS_STATUS && device)
        return SetInt(piType, pBuffer, piSize, device->GetAccessMode(), "DEVICE_INFO_ACCESS_STATUS");
    return m_deviceIndex.GetEnumerationInfo(index)->GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR CDefaultInterface::IFOpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!m_bList) {
        const GC_ERROR r = IFUpdateDeviceList(nullptr, 1000);
        if (r != GC_ERR_SUCCESS) return r;
    }
    size_t index = 0;
    if (!m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index)) return GC_ERR_INVALID_ID;
    if (m_deviceIndex.GetModule(index)) return GC_ERR_RESOURCE_IN_USE;
    const GC_ERROR r = CreateDevice(static_cast<uint32_t>(index), iOpenFlags, phDevice);
    if (index == m_selectedDeviceIndex) {
        const DevicePtrT device = m_deviceIndex.GetModule(index);
        m_oRegMap.SetReg(INTERFACE_REG_DEVICE_ACCESS_STATUS,
                         device ? static_cast<uint32_t>(device->GetAccessMode()) : 0u);
    }
    return r;
}

GC_ERROR CDefaultInterface::DevClose(const char* sDeviceID) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    size_t index = 0;
    if (!m_deviceIndex.GetEnumerationInfoIndexByIdentifier(sDeviceID, &index)) return GC_ERR_INVALID_ID;
    if (!m_deviceIndex.DestroyModuleAtIndex(index)) return GC_ERR_INVALID_PARAMETER;
    if (index == m_selectedDeviceIndex) m_oRegMap.SetReg(INTERFACE_REG_DEVICE_ACCESS_STATUS, 0);
    return GC_ERR_SUCCESS;
}

void CDefaultInterface::UpdateEnumerationInfo(uint32_t index) {
    scoped_lock lock(m_lock);
    std::string id = cNoDeviceCap, vendor = cNoDeviceCap, model = cNoDeviceCap, serial = cNoDeviceCap;
    uint32_t access = 0;
    if (index < m_deviceIndex.GetModuleCount()) {
        const EnumerationInfoPtr info = m_deviceIndex.GetEnumerationInfoPtr(index);
        vendor = GetStringFromEnumerationInfo(info, DEVICE_INFO_VENDOR, false);
        model = GetStringFromEnumerationInfo(info, DEVICE_INFO_MODEL, false);
        id = GetStringFromEnumerationInfo(info, DEVICE_INFO_ID, false);
        serial = GetStringFromEnumerationInfo(info, DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true);
        const DevicePtrT device = m_deviceIndex.GetModule(index);
        if (device) access = static_cast<uint32_t>(device->GetAccessMode());
    }
    m_oRegMap.SetTextRegisters({{INTERFACE_REG_DEVICE_VENDOR, vendor},
                                {INTERFACE_REG_DEVICE_MODEL, model},
                                {INTERFACE_REG_DEVICE_ID, id},
                                {INTERFACE_REG_DEVICE_SERIAL, serial}});
    m_oRegMap.SetReg(INTERFACE_REG_DEVICE_ACCESS_STATUS, access);
}

bool CDefaultInterface::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    switch (iAddress) {
        case INTERFACE_REG_UPDATE_DISCOVER:
            RegisterSpaceHelper::GetValue32(pData, iSize);
            IFUpdateDeviceList(nullptr, 500);
            return true;
        case INTERFACE_REG_DEVICE_SELECTOR: {
            const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
            UpdateEnumerationInfo(value);
            m_selectedDeviceIndex = value;
            return true;
        }
        default:
            return false;
    }
}

bool CDefaultInterface::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    switch (iAddress) {
        case INTERFACE_REG_DEVICE_SELECTORMAX:
            RegisterSpaceHelper::SetValue32(m_deviceIndex.GetMaxIndex(), pData, iSize);
            return true;
        case INTERFACE_REG_DEVICE_SELECTOR:
            RegisterSpaceHelper::SetValue32(m_selectedDeviceIndex, pData, iSize);
            return true;
        default:
            return false;
    }
}
