// The framework's device module: access status from the open flags, the data stream
// list with the open streams, the device-lost notification setting and the device's own
// register map. A producer supplies SetPortInfo, DevGetPort and CreateStream.
#ifndef GENTLPRODUCERBASE_DEFAULTDEVICE_H
#define GENTLPRODUCERBASE_DEFAULTDEVICE_H

#include <GenTLProducerBase/DefaultModule.h>
#include <GenTLProducerBase/ModuleIndex.h>

#include <atomic>

class CDefaultDevice : public CDefaultModule<IDevice>, public IRegisterSpace {
public:
    enum RegTable : uint64_t {
        DEVICE_REG_STREAM_SELECTOR = 0x0,
        DEVICE_REG_STREAM_SELECTORMAX = 0x4,
        DEVICE_REG_STREAM_ID = 0x8,
        DEVICE_REG_DEVICE_ID = 0x108,
        DEVICE_REG_DEVICE_SERIALNUMBER = 0x208,
        DEVICE_REG_DEVICE_VENDOR = 0x308,
        DEVICE_REG_DEVICE_MODEL = 0x408,
        DEVICE_REG_DEVICE_FAMILY = 0x508,
        DEVICE_REG_DEVICE_VERSION = 0x608,
        DEVICE_REG_DEVICE_MANUFACTURER = 0x708,
        DEVICE_REG_DEVICE_TLTYPE = 0x808,
        DEVICE_REG_DEVICE_DISPLAYNAME = 0x840,
        DEVICE_REG_DEVICE_ACCESS = 0x940,
        DEVICE_REG_DEVICE_CHUNK = 0x944,
        DEVICE_REG_DEVICE_EVENT = 0x948,
        DEVICE_REG_DEVICE_ENDIANESS = 0x94C,
        DEVICE_REG_DEVICE_USERID = 0x950,
        DEVICE_REG_EVENT_SELECTOR = 0x9A0,
        DEVICE_REG_EVENT_NOTIFICATION_SELECTOR = 0x9A4,
        DEVICE_REG_DEVICE_BASE_FREE = 0xA00,
        DEVICE_REG_XML_START = 0x1000
    };
    enum EDeviceEndianessMechanism { DeviceEndianessMechanism_Legacy = 0, DeviceEndianessMechanism_Standard = 1 };
    enum EEventNotificationValues {
        EventNotificationValues_Off = 0,
        EventNotificationValues_On = 1,
        EventNotificationValues_Once = 2
    };
    enum EDefaultEventSelectorIndex { DefaultEventSelectorIndex_DeviceLost = 0 };
    static const size_t cMaxNumEvents = 1;

    CDefaultDevice(EnumerationInfoPtr psDeviceInfo, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS iOpenFlags);
    ~CDefaultDevice() override;

    static DEVICE_ACCESS_STATUS_LIST AccessStatusFromOpenFlags(DEVICE_ACCESS_FLAGS iOpenFlags);

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR DevGetNumDataStreams(uint32_t* piNumDataStreams) override;
    GC_ERROR DevGetDataStreamID(uint32_t iIndex, char* sDataStreamID, size_t* piSize) override;
    GC_ERROR DevOpenDataStream(const char* sDataStreamID, DS_HANDLE* phDataStream) override;
    GC_ERROR DSClose(const char* sDataStreamID) override;
    DEVICE_ACCESS_STATUS_LIST GetAccessMode() override;
    std::string GetIdentifier() override;

    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;

    // Creates, initialises and enters the stream of list entry index; stores it in the
    // entry and its handle in *phDataStream. Returns the stream's Initialize result.
    virtual GC_ERROR CreateStream(uint32_t index, DS_HANDLE* phDataStream) = 0;

    // Called on the thread that reports the event. Takes no module lock: the setting is
    // switched atomically, so a "once" setting fires exactly once.
    bool CheckIfNeedToFireEventAndResetOnceSetting(size_t eventSelectorIndex);

    void DestroyInternal();

protected:
    CModuleIndex<IStream> m_streamIndex;
    EnumerationInfoPtr m_psDeviceInfo;
    uint32_t m_selectedStreamIndex;
    DEVICE_ACCESS_STATUS_LIST m_nAccessStatus;
    DEVICE_ACCESS_FLAGS m_iOpenFlags;
    std::atomic<uint32_t> m_eventNotification[cMaxNumEvents];
};

#endif
