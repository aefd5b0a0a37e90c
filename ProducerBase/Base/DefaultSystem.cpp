#include <GenTLProducerBase/DefaultSystem.h>
#include <GenTLProducerBase/EnumerationInfoQuery.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/InfoAnswer.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

namespace {
const char* const cNoInterfaceId = "No Interface selected";
const char* const cNoInterfaceName = "No interface selected";
}  // namespace

CDefaultSystem::CDefaultSystem(EnumerationInfoPtr psSystemInfo)
    : CDefaultModule<ISystem>(nullptr), m_selectedInterfaceIndex(0), m_psSystemInfo(psSystemInfo) {}

CDefaultSystem::~CDefaultSystem() {
    scoped_lock lock(m_lock);
    m_psSystemInfo.reset();
    m_interfaceIndex.Clear();
}

GC_ERROR CDefaultSystem::Initialize() {
    scoped_lock lock(m_lock);
    CDefaultPort<ISystem>::Initialize();
    typedef CRegisterMap R;
    const EnumerationInfoPtr& info = m_psSystemInfo;
    m_oRegMap.AddReg(SYSTEM_REG_NUM_INTERFACES, R::ACCESS_READ,
                     static_cast<uint32_t>(m_interfaceIndex.GetModuleCount()), nullptr);
    m_oRegMap.AddReg(SYSTEM_REG_INTERFACE_SELECTOR, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(SYSTEM_REG_INTERFACE_SELECTORMAX, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(SYSTEM_REG_UPDATE_IFLIST, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddRegs(SYSTEM_REG_MANUFACTURER, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, TL_INFO_VENDOR, false).c_str(), 64, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_MODEL, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, TL_INFO_MODEL, false).c_str(), 64, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_VERSION, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, TL_INFO_VERSION, false).c_str(), 16, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_TLTYPE, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, TL_INFO_TLTYPE, false).c_str(), 64, nullptr);
    m_oRegMap.AddReg(SYSTEM_REG_TLTYPE_ENUM, R::ACCESS_READ,
                     static_cast<uint32_t>(GetIntFromEnumerationInfo(info, MODULE_PRIVATE_INFO_TL_TYPE_VALUE, true)),
                     nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_DISPLAYNAME, R::ACCESS_READ,
                      GetStringFromEnumerationInfo(info, TL_INFO_DISPLAYNAME, false).c_str(), 256, nullptr);
    m_oRegMap.AddReg(SYSTEM_REG_STD_VER_MINOR, R::ACCESS_READ, 5, nullptr);
    m_oRegMap.AddReg(SYSTEM_REG_STD_VER_MAJOR, R::ACCESS_READ, 1, nullptr);
    m_oRegMap.AddReg(SYSTEM_REG_STD_SFNC_VER_MINOR, R::ACCESS_READ, 1, nullptr);
    m_oRegMap.AddReg(SYSTEM_REG_STD_SFNC_VER_MAJOR, R::ACCESS_READ, 1, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_INTERFACE_ID, R::ACCESS_READ, cNoInterfaceId, 256, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_INTERFACE_DISPLAYNAME, R::ACCESS_READ, cNoInterfaceName, 256, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_PATHNAME, R::ACCESS_READ, GetLibraryName(AbsolutePath).c_str(), 1024, nullptr);
    m_oRegMap.AddRegs(SYSTEM_REG_FILENAME, R::ACCESS_READ, GetLibraryName(FileName).c_str(), 256, nullptr);
    m_oRegMap.SetReg(SYSTEM_REG_INTERFACE_SELECTOR, 0);
    MapModuleXml(SYSTEM_REG_XML_START);
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CDefaultSystem::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CDefaultSystem::DestroyInternal() {
    scoped_lock lock(m_lock);
    m_selectedInterfaceIndex = 0;
    m_interfaceIndex.Clear();
    m_psSystemInfo.reset();
    HandleMapper::RemoveSystem(m_hThis);
    CDefaultModule<ISystem>::DestroyInternal();
}

GC_ERROR CDefaultSystem::TLGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized || !m_psSystemInfo) return GC_ERR_NOT_INITIALIZED;
    return m_psSystemInfo->GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR CDefaultSystem::TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (pbChanged) *pbChanged = false;
    const uint32_t maxIndex = m_interfaceIndex.GetMaxIndex();
    if (m_selectedInterfaceIndex > maxIndex) m_selectedInterfaceIndex = maxIndex;
    m_oRegMap.SetReg(SYSTEM_REG_INTERFACE_SELECTOR, m_selectedInterfaceIndex);
    try {
        UpdateEnumerationInfo(m_selectedInterfaceIndex);
    } catch (const std::exception&) {
        // A text longer than its register keeps the previous texts; the list itself is fine.
    }
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultSystem::TLGetNumInterfaces(uint32_t* piNumIfaces) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!piNumIfaces) return GC_ERR_INVALID_PARAMETER;
    *piNumIfaces = static_cast<uint32_t>(m_interfaceIndex.GetModuleCount());
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultSystem::TLGetInterfaceID(uint32_t iIndex, char* sID, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    return m_interfaceIndex.GetID(iIndex, sID, piSize);
}

GC_ERROR CDefaultSystem::TLGetInterfaceInfo(const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                            void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized || m_interfaceIndex.Empty()) return GC_ERR_NOT_INITIALIZED;
    size_t index = 0;
    if (!m_interfaceIndex.GetEnumerationInfoIndexByIdentifier(sIfaceID, &index)) return GC_ERR_INVALID_ID;
    return m_interfaceIndex.GetEnumerationInfo(index)->GetInfo(iInfoCmd, piType, pBuffer, piSize);
}

GC_ERROR CDefaultSystem::TLOpenInterface(const char* sIfaceID, IF_HANDLE* phIface) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!sIfaceID || !phIface) return GC_ERR_INVALID_PARAMETER;
    size_t index = 0;
    if (!m_interfaceIndex.GetEnumerationInfoIndexByIdentifier(sIfaceID, &index)) {
        TLUpdateInterfaceList(nullptr, 1000);
        if (!m_interfaceIndex.GetEnumerationInfoIndexByIdentifier(sIfaceID, &index)) return GC_ERR_INVALID_ID;
    }
    if (m_interfaceIndex.GetModule(index)) return GC_ERR_RESOURCE_IN_USE;
    return CreateInterface(static_cast<uint32_t>(index), phIface);
}

GC_ERROR CDefaultSystem::IFClose(const char* sIfaceID) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    size_t index = 0;
    if (!m_interfaceIndex.GetEnumerationInfoIndexByIdentifier(sIfaceID, &index)) return GC_ERR_INVALID_PARAMETER;
    if (!m_interfaceIndex.DestroyModuleAtIndex(index)) return GC_ERR_INVALID_PARAMETER;
    return GC_ERR_SUCCESS;
}

void CDefaultSystem::UpdateEnumerationInfo(uint32_t index) {
    scoped_lock lock(m_lock);
    std::string id = cNoInterfaceId;
    std::string name = cNoInterfaceId;
    if (index < m_interfaceIndex.GetModuleCount()) {
        const EnumerationInfoPtr info = m_interfaceIndex.GetEnumerationInfoPtr(index);
        id = GetStringFromEnumerationInfo(info, INTERFACE_INFO_ID, false);
        name = GetStringFromEnumerationInfo(info, INTERFACE_INFO_DISPLAYNAME, false);
    }
    m_oRegMap.SetTextRegisters({{SYSTEM_REG_INTERFACE_ID, id}, {SYSTEM_REG_INTERFACE_DISPLAYNAME, name}});
}

bool CDefaultSystem::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return true;
    switch (iAddress) {
        case SYSTEM_REG_INTERFACE_SELECTOR: {
            const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
            UpdateEnumerationInfo(value);
            m_selectedInterfaceIndex = value;
            return true;
        }
        case SYSTEM_REG_INTERFACE_SELECTORMAX:
            return true;
        case SYSTEM_REG_UPDATE_IFLIST:
            RegisterSpaceHelper::GetValue32(pData, iSize);
            TLUpdateInterfaceList(nullptr, 500);
            return true;
        default:
            return false;
    }
}

bool CDefaultSystem::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return true;
    switch (iAddress) {
        case SYSTEM_REG_INTERFACE_SELECTOR:
            RegisterSpaceHelper::SetValue32(m_selectedInterfaceIndex, pData, iSize);
            return true;
        case SYSTEM_REG_INTERFACE_SELECTORMAX:
            RegisterSpaceHelper::SetValue32(m_interfaceIndex.GetMaxIndex(), pData, iSize);
            return true;
        case SYSTEM_REG_UPDATE_IFLIST:
            return true;
        default:
            return false;
    }
}
