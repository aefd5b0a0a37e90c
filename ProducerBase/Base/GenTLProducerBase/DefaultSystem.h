// The framework's system module: the list of interfaces with the open ones, the TL
// operations and the system's own register map. A producer supplies SetPortInfo,
// CreateInterface and its own TLUpdateInterfaceList.
#ifndef GENTLPRODUCERBASE_DEFAULTSYSTEM_H
#define GENTLPRODUCERBASE_DEFAULTSYSTEM_H

#include <GenTLProducerBase/DefaultModule.h>
#include <GenTLProducerBase/ModuleIndex.h>

class CDefaultSystem : public CDefaultModule<ISystem>, protected IRegisterSpace {
public:
    enum RegIDs : uint64_t {
        SYSTEM_REG_NUM_INTERFACES = 0x4,
        SYSTEM_REG_INTERFACE_SELECTOR = 0x8,
        SYSTEM_REG_INTERFACE_SELECTORMAX = 0xC,
        SYSTEM_REG_UPDATE_IFLIST = 0x44,
        SYSTEM_REG_MANUFACTURER = 0x48,
        SYSTEM_REG_MODEL = 0x88,
        SYSTEM_REG_VERSION = 0xC8,
        SYSTEM_REG_STD_VER_MINOR = 0xD8,
        SYSTEM_REG_STD_VER_MAJOR = 0xDC,
        SYSTEM_REG_STD_SFNC_VER_MINOR = 0xE8,
        SYSTEM_REG_STD_SFNC_VER_MAJOR = 0xEC,
        SYSTEM_REG_FILENAME = 0x100,
        SYSTEM_REG_PATHNAME = 0x200,
        SYSTEM_REG_DISPLAYNAME = 0x600,
        SYSTEM_REG_TLTYPE = 0x700,
        SYSTEM_REG_INTERFACE_ID = 0x740,
        SYSTEM_REG_INTERFACE_DISPLAYNAME = 0x840,
        SYSTEM_REG_TLTYPE_ENUM = 0x940,
        SYSTEM_REG_XML_START = 0x944
    };

    explicit CDefaultSystem(EnumerationInfoPtr psSystemInfo);
    ~CDefaultSystem() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR TLGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR TLGetNumInterfaces(uint32_t* piNumIfaces) override;
    GC_ERROR TLGetInterfaceID(uint32_t iIndex, char* sID, size_t* piSize) override;
    GC_ERROR TLGetInterfaceInfo(const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                size_t* piSize) override;
    GC_ERROR TLOpenInterface(const char* sIfaceID, IF_HANDLE* phIface) override;
    GC_ERROR IFClose(const char* sIfaceID) override;

    // Register-space callbacks: true for the addresses served here.
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;

    // Creates, initialises and enters the interface of list entry index; stores it in the
    // entry and its handle in *phIface. Returns the interface's Initialize result.
    virtual GC_ERROR CreateInterface(uint32_t index, IF_HANDLE* phIface) = 0;

    void DestroyInternal();

protected:
    // Refreshes the selected-interface texts; the selector is committed only once they are written.
    void UpdateEnumerationInfo(uint32_t index);

    CModuleIndex<IInterface> m_interfaceIndex;
    uint32_t m_selectedInterfaceIndex;
    EnumerationInfoPtr m_psSystemInfo;
};

#endif
