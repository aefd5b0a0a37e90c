// gmock stand-ins for the modules behind the exported functions, and the producer hooks
// the tests control.
#ifndef TESTS_EXPORTS_MOCKMODULES_H
#define TESTS_EXPORTS_MOCKMODULES_H

#include <GenTLProducerBase/ModuleInterfaces.h>

#include <gmock/gmock.h>

#include <functional>

#define MOCK_MODULE_COMMON                                                                                       \
    MOCK_METHOD(GC_ERROR, GetNumPortURLs, (uint32_t*), (override));                                              \
    MOCK_METHOD(GC_ERROR, GetPortInfo, (PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));             \
    MOCK_METHOD(GC_ERROR, GetPortURL, (char*, size_t*), (override));                                             \
    MOCK_METHOD(GC_ERROR, GetPortURLInfo, (uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override)); \
    MOCK_METHOD(GC_ERROR, WritePort, (uint64_t, const void*, size_t*), (override));                              \
    MOCK_METHOD(GC_ERROR, ReadPort, (uint64_t, void*, size_t*), (override));                                     \
    MOCK_METHOD(GC_ERROR, Register, (EVENT_TYPE, EVENT_HANDLE*), (override));                                    \
    MOCK_METHOD(GC_ERROR, Unregister, (EVENT_TYPE), (override));                                                 \
    MOCK_METHOD(GenTLHandle_t, GetParentModuleHandle, (), (override));                                           \
    MOCK_METHOD(GenTLHandle_t, GetGenTLModuleHandle, (), (override));                                            \
    MOCK_METHOD(void, SetGenTLModuleHandle, (GenTLHandle_t), (override));                                        \
    MOCK_METHOD(GC_ERROR, Initialize, (), (override));                                                           \
    MOCK_METHOD(void, Destroy, (), (override));

class MockSystem : public ISystem {
public:
    MOCK_MODULE_COMMON
    MOCK_METHOD(GC_ERROR, TLGetInfo, (TL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, TLUpdateInterfaceList, (bool8_t*, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, TLGetNumInterfaces, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, TLGetInterfaceID, (uint32_t, char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, TLGetInterfaceInfo, (const char*, INTERFACE_INFO_CMD, INFO_DATATYPE*, void*, size_t*),
                (override));
    MOCK_METHOD(GC_ERROR, TLOpenInterface, (const char*, IF_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, IFClose, (const char*), (override));
};

class MockInterface : public IInterface {
public:
    MOCK_MODULE_COMMON
    MOCK_METHOD(GC_ERROR, IFUpdateDeviceList, (bool8_t*, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, IFGetNumDevices, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, IFGetDeviceID, (uint32_t, char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, IFGetDeviceInfo, (const char*, DEVICE_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, IFOpenDevice, (const char*, DEVICE_ACCESS_FLAGS, DEV_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, DevClose, (const char*), (override));
    MOCK_METHOD(std::string, GetIdentifier, (), (override));
};

class MockDevice : public IDevice {
public:
    MOCK_MODULE_COMMON
    MOCK_METHOD(GC_ERROR, DevGetNumDataStreams, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, DevGetDataStreamID, (uint32_t, char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, DevGetPort, (PORT_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, DevOpenDataStream, (const char*, DS_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, DSClose, (const char*), (override));
    MOCK_METHOD(DEVICE_ACCESS_STATUS_LIST, GetAccessMode, (), (override));
    MOCK_METHOD(std::string, GetIdentifier, (), (override));
};

class MockStream : public IStream {
public:
    MOCK_MODULE_COMMON
    MOCK_METHOD(GC_ERROR, AllocAndAnnounceBuffer, (size_t, void*, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, AnnounceBuffer, (void*, size_t, void*, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, RevokeBuffer, (BUFFER_HANDLE, void**, void**), (override));
    MOCK_METHOD(GC_ERROR, GetBufferID, (uint32_t, BUFFER_HANDLE*), (override));
    MOCK_METHOD(GC_ERROR, GetInfo, (STREAM_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, QueueBuffer, (BUFFER_HANDLE), (override));
    MOCK_METHOD(GC_ERROR, FlushQueue, (ACQ_QUEUE_TYPE), (override));
    MOCK_METHOD(GC_ERROR, StartAcquisition, (ACQ_START_FLAGS, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, StopAcquisition, (ACQ_STOP_FLAGS), (override));
    MOCK_METHOD(GC_ERROR, GetBufferInfo, (BUFFER_HANDLE, BUFFER_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferChunkData, (BUFFER_HANDLE, SINGLE_CHUNK_DATA*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetFilledBuffer, (void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetNumBufferParts, (BUFFER_HANDLE, uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetBufferPartInfo,
                (BUFFER_HANDLE, uint32_t, BUFFER_PART_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(std::string, GetIdentifier, (), (override));
};

class MockPort : public IPort {
public:
    MOCK_METHOD(GC_ERROR, GetNumPortURLs, (uint32_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortInfo, (PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURL, (char*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetPortURLInfo, (uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, WritePort, (uint64_t, const void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, ReadPort, (uint64_t, void*, size_t*), (override));
};

class MockEvent : public IEvent {
public:
    virtual ~MockEvent() {}
    MOCK_METHOD(GC_ERROR, GetData, (void*, size_t*, uint64_t), (override));
    MOCK_METHOD(GC_ERROR, GetInfo, (EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetDataInfo, (const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*),
                (override));
    MOCK_METHOD(GC_ERROR, Flush, (), (override));
    MOCK_METHOD(GC_ERROR, Kill, (), (override));
};

class MockInfo : public IEnumerationInfo {
public:
    MOCK_METHOD(GC_ERROR, GetInfo, (int32_t, int32_t*, void*, size_t*), (override));
    MOCK_METHOD(GC_ERROR, GetInfoPrivate, (int32_t, int32_t*, void*, size_t*), (override));
    MOCK_METHOD(const char*, GetIdentifier, (), (override));
    MOCK_METHOD(EnumerationInfoPtr, Clone, (), (override));
};

// What the producer hooks of the test executable return.
struct TestHooks {
    static std::function<EnumerationInfoPtr()> systemInfo;
    static std::function<SystemPtrT(EnumerationInfoPtr)> createSystem;
};

#endif
