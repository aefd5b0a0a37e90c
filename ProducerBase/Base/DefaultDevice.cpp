#include <GenTLProducerBase/DefaultDevice.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/InfoAnswer.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

namespace {
const char* const cNoStream = "No Stream selected";
}  // namespace

CDefaultDevice::CDefaultDevice(EnumerationInfoPtr psDeviceInfo, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS iOpenFlags)
    : CDefaultModule<IDevice>(hParent),
      m_psDeviceInfo(psDeviceInfo),
      m_selectedStreamIndex(0),
      m_nAccessStatus(AccessStatusFromOpenFlags(iOpenFlags)),
      m_iOpenFlags(iOpenFlags) {
    for (auto& n : m_eventNotification) n.store(EventNotificationValues_Off);
}

CDefaultDevice::~CDefaultDevice() {
    scoped_lock lock(m_lock);
    m_streamIndex.Clear();
    m_psDeviceInfo.reset();
}

DEVICE_ACCESS_STATUS_LIST CDefaultDevice::AccessStatusFromOpenFlags(DEVICE_ACCESS_FLAGS iOpenFlags) {
    switch (iOpenFlags) {
        case DEVICE_ACCESS_NONE:
            return DEVICE_ACCESS_STATUS_NOACCESS;
        case DEVICE_ACCESS_READONLY:
            return DEVICE_ACCESS_STATUS_READONLY;
        case DEVICE_ACCESS_CONTROL:
        case DEVICE_ACCESS_EXCLUSIVE:
            return DEVICE_ACCESS_STATUS_READWRITE;
        default:
            return DEVICE_ACCESS_STATUS_UNKNOWN;
    }
}

GC_ERROR CDefaultDevice::Initialize() {
    scoped_lock lock(m_lock);
    CDefaultPort<IDevice>::Initialize();
    typedef CRegisterMap R;
    const EnumerationInfoPtr& info = m_psDeviceInfo;
    auto text = [&](int32_t cmd, bool priv) { return GetStringFromEnumerationInfo(info, cmd, priv); };
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_ID, R::ACCESS_READ, text(DEVICE_INFO_ID, false).c_str(), 256, nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_SERIALNUMBER, R::ACCESS_READ,
                      text(DEVICE_PRIVATE_INFO_SERIAL_NUMBER, true).c_str(), 256, nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_VENDOR, R::ACCESS_READ, text(DEVICE_INFO_VENDOR, false).c_str(), 256, nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_MODEL, R::ACCESS_READ, text(DEVICE_INFO_MODEL, false).c_str(), 256, nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_FAMILY, R::ACCESS_READ, text(DEVICE_PRIVATE_INFO_PRODUCT, true).c_str(), 256,
                      nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_VERSION, R::ACCESS_READ, text(DEVICE_PRIVATE_INFO_VERSION, true).c_str(), 256,
                      nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_MANUFACTURER, R::ACCESS_READ,
                      text(DEVICE_PRIVATE_INFO_MANUFACTURER, true).c_str(), 256, nullptr);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_TLTYPE, R::ACCESS_READ,
                     static_cast<uint32_t>(GetIntFromEnumerationInfo(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)),
                     nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_DISPLAYNAME, R::ACCESS_READ, text(DEVICE_INFO_DISPLAYNAME, false).c_str(), 256,
                      nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_DEVICE_USERID, R::ACCESS_READ, text(DEVICE_INFO_USER_DEFINED_NAME, false).c_str(), 64,
                      nullptr);
    m_oRegMap.AddReg(DEVICE_REG_EVENT_SELECTOR, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(DEVICE_REG_EVENT_NOTIFICATION_SELECTOR, R::ACCESS_READWRITE, 0, this);
    // The access the device was opened with, as DevGetInfo reports it.
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_ACCESS, R::ACCESS_READ, static_cast<uint32_t>(m_nAccessStatus), nullptr);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_CHUNK, R::ACCESS_READ, 2, nullptr);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_EVENT, R::ACCESS_READ, 2, nullptr);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_ENDIANESS, R::ACCESS_READWRITE, DeviceEndianessMechanism_Standard, nullptr);
    m_oRegMap.AddReg(DEVICE_REG_STREAM_SELECTOR, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(DEVICE_REG_STREAM_SELECTORMAX, R::ACCESS_READWRITE, m_streamIndex.GetMaxIndex(), nullptr);
    m_oRegMap.AddRegs(DEVICE_REG_STREAM_ID, R::ACCESS_READ, cNoStream, 256, nullptr);
    MapModuleXml(DEVICE_REG_XML_START);
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CDefaultDevice::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CDefaultDevice::DestroyInternal() {
    scoped_lock lock(m_lock);
    m_streamIndex.Clear();
    m_psDeviceInfo.reset();
    m_selectedStreamIndex = 0;
    m_nAccessStatus = DEVICE_ACCESS_STATUS_UNKNOWN;
    HandleMapper::RemoveDevice(m_hThis);
    CDefaultModule<IDevice>::DestroyInternal();
}

DEVICE_ACCESS_STATUS_LIST CDefaultDevice::GetAccessMode() {
    scoped_lock lock(m_lock);
    return m_nAccessStatus;
}

std::string CDefaultDevice::GetIdentifier() {
    scoped_lock lock(m_lock);
    return GetStringFromEnumerationInfo(m_psDeviceInfo, DEVICE_INFO_ID, false);
}

GC_ERROR CDefaultDevice::DevGetNumDataStreams(uint32_t* piNumDataStreams) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!piNumDataStreams) return GC_ERR_INVALID_PARAMETER;
    *piNumDataStreams = static_cast<uint32_t>(m_streamIndex.GetModuleCount());
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultDevice::DevGetDataStreamID(uint32_t iIndex, char* sDataStreamID, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    return m_streamIndex.GetID(iIndex, sDataStreamID, piSize);
}

GC_ERROR CDefaultDevice::DevOpenDataStream(const char* sDataStreamID, DS_HANDLE* phDataStream) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    size_t index = 0;
    if (!m_streamIndex.GetEnumerationInfoIndexByIdentifier(sDataStreamID, &index)) return GC_ERR_INVALID_PARAMETER;
    if (m_streamIndex.GetModule(index)) return GC_ERR_RESOURCE_IN_USE;
    return CreateStream(static_cast<uint32_t>(index), phDataStream);
}

GC_ERROR CDefaultDevice::DSClose(const char* sDataStreamID) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    size_t index = 0;
    if (!m_streamIndex.GetEnumerationInfoIndexByIdentifier(sDataStreamID, &index)) return GC_ERR_INVALID_PARAMETER;
    if (!m_streamIndex.DestroyModuleAtIndex(index)) return GC_ERR_INVALID_PARAMETER;
    return GC_ERR_SUCCESS;
}

bool CDefaultDevice::CheckIfNeedToFireEventAndResetOnceSetting(size_t eventSelectorIndex) {
    if (eventSelectorIndex != DefaultEventSelectorIndex_DeviceLost) return false;
    std::atomic<uint32_t>& setting = m_eventNotification[DefaultEventSelectorIndex_DeviceLost];
    uint32_t expected = EventNotificationValues_Once;
    if (setting.compare_exchange_strong(expected, EventNotificationValues_Off)) return true;
    return expected == EventNotificationValues_On;
}

bool CDefaultDevice::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    switch (iAddress) {
        case DEVICE_REG_STREAM_SELECTOR: {
            const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
            std::string id = cNoStream;
            if (value < m_streamIndex.GetModuleCount())
                id = GetStringFromEnumerationInfo(m_streamIndex.GetEnumerationInfoPtr(value), STREAM_INFO_ID, false);
            m_oRegMap.SetTextRegisters({{DEVICE_REG_STREAM_ID, id}});
            m_selectedStreamIndex = value;
            return true;
        }
        case DEVICE_REG_EVENT_NOTIFICATION_SELECTOR:
            if (m_oRegMap.GetReg(DEVICE_REG_EVENT_SELECTOR) == DefaultEventSelectorIndex_DeviceLost)
                m_eventNotification[DefaultEventSelectorIndex_DeviceLost].store(
                    RegisterSpaceHelper::GetValue32(pData, iSize));
            return true;
        default:
            return false;
    }
}

bool CDefaultDevice::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    switch (iAddress) {
        case DEVICE_REG_STREAM_SELECTOR:
            RegisterSpaceHelper::SetValue32(m_selectedStreamIndex, pData, iSize);
            return true;
        case DEVICE_REG_EVENT_NOTIFICATION_SELECTOR:
            if (m_oRegMap.GetReg(DEVICE_REG_EVENT_SELECTOR) == DefaultEventSelectorIndex_DeviceLost)
                RegisterSpaceHelper::SetValue32(m_eventNotification[DefaultEventSelectorIndex_DeviceLost].load(), pData,
                                                iSize);
            return true;
        default:
            return false;
    }
}
