// The framework's interface module: the device list with the open devices, the IF
// operations and the interface's own register map. A producer supplies SetPortInfo,
// CreateDevice and its own IFUpdateDeviceList.
#ifndef GENTLPRODUCERBASE_DEFAULTINTERFACE_H
#define GENTLPRODUCERBASE_DEFAULTINTERFACE_H

#include <GenTLProducerBase/DefaultModule.h>
#include <GenTLProducerBase/ModuleIndex.h>

class CDefaultInterface : public CDefaultModule<IInterface>, protected IRegisterSpace {
public:
    enum RegTable : uint64_t {
        INTERFACE_REG_ID = 0x0,
        INTERFACE_REG_DISPLAYNAME = 0x100,
        INTERFACE_REG_UPDATE_DISCOVER = 0x280,
        INTERFACE_REG_IFTYPE = 0x284,
        INTERFACE_REG_IFTLVERSION_MAJOR = 0x288,
        INTERFACE_REG_IFTLVERSION_MINOR = 0x28C,
        INTERFACE_REG_DEVICE_SELECTORMAX = 0x290,
        INTERFACE_REG_DEVICE_ID = 0x380,
        INTERFACE_REG_DEVICE_COUNT = 0x480,
        INTERFACE_REG_DEVICE_SELECTOR = 0x484,
        INTERFACE_REG_DEVICE_VENDOR = 0x488,
        INTERFACE_REG_DEVICE_MODEL = 0x4C8,
        INTERFACE_REG_DEVICE_TLTYPE = 0x508,
        INTERFACE_REG_DEVICE_ACCESS = 0x548,
        INTERFACE_REG_DEVICE_ACCESS_STATUS = 0x54C,
        INTERFACE_REG_DEVICE_SERIAL = 0x550,
        INTERFACE_REG_NUM_DEVICES_OPEN = 0x590,
        INTERFACE_REG_DEVTLVERSION_MAJOR = 0x5A0,
        INTERFACE_REG_DEVTLVERSION_MINOR = 0x5A4,
        INTERFACE_REG_XML_START = 0x700
    };

    CDefaultInterface(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent);
    ~CDefaultInterface() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR IFGetNumDevices(uint32_t* piNumDevices) override;
    GC_ERROR IFGetDeviceID(uint32_t iIndex, char* sIDeviceID, size_t* piSize) override;
    GC_ERROR IFGetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                             size_t* piSize) override;
    GC_ERROR IFOpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) override;
    GC_ERROR DevClose(const char* sDeviceID) override;
    std::string GetIdentifier() override;

    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;

    // Creates, initialises and enters the device of list entry index opened with the
    // flags; stores it in the entry and its handle in *phDevice. Returns the device's
    // Initialize result.
    virtual GC_ERROR CreateDevice(uint32_t index, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) = 0;

    void DestroyInternal();

protected:
    // Refreshes the selected-device registers; the selector is committed only once they are written.
    void UpdateEnumerationInfo(uint32_t index);

    EnumerationInfoPtr m_psInterfaceInfo;
    uint32_t m_selectedDeviceIndex;
    bool m_bList;
    CModuleIndex<IDevice> m_deviceIndex;
};

#endif
