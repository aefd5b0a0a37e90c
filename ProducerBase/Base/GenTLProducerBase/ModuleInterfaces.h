// Abstract interfaces through which the exported GenTL functions drive every module.
// The order of operations is the virtual-table order and must not change.
#ifndef GENTLPRODUCERBASE_MODULEINTERFACES_H
#define GENTLPRODUCERBASE_MODULEINTERFACES_H

#include <GenTLProducerBase/GenTL.h>

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace GenTL;

typedef void* GenTLHandle_t;

class IPort {
public:
    virtual ~IPort() {}
    virtual GC_ERROR GetNumPortURLs(uint32_t* piNumURLs) = 0;
    virtual GC_ERROR GetPortInfo(PORT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetPortURL(char* sURL, size_t* piSize) = 0;
    virtual GC_ERROR GetPortURLInfo(uint32_t iURLIndex, URL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize) = 0;
    virtual GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) = 0;
};

class IEventSource {
public:
    virtual ~IEventSource() {}
    virtual GC_ERROR Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) = 0;
    virtual GC_ERROR Unregister(EVENT_TYPE iEventID) = 0;
};

class IModule : public IPort, public IEventSource {
public:
    virtual ~IModule() {}
    virtual GenTLHandle_t GetParentModuleHandle() = 0;
    virtual GenTLHandle_t GetGenTLModuleHandle() = 0;
    virtual void SetGenTLModuleHandle(GenTLHandle_t hThis) = 0;
};

class ISystem : public IModule {
public:
    virtual ~ISystem() {}
    virtual GC_ERROR Initialize() = 0;
    virtual void Destroy() = 0;
    virtual GC_ERROR TLGetInfo(TL_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) = 0;
    virtual GC_ERROR TLGetNumInterfaces(uint32_t* piNumIfaces) = 0;
    virtual GC_ERROR TLGetInterfaceID(uint32_t iIndex, char* sID, size_t* piSize) = 0;
    virtual GC_ERROR TLGetInterfaceInfo(const char* sIfaceID, INTERFACE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                        void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR TLOpenInterface(const char* sIfaceID, IF_HANDLE* phIface) = 0;
    virtual GC_ERROR IFClose(const char* sIfaceID) = 0;
};

class IInterface : public IModule {
public:
    virtual ~IInterface() {}
    virtual GC_ERROR Initialize() = 0;
    virtual void Destroy() = 0;
    virtual GC_ERROR IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) = 0;
    virtual GC_ERROR IFGetNumDevices(uint32_t* piNumDevices) = 0;
    virtual GC_ERROR IFGetDeviceID(uint32_t iIndex, char* sIDeviceID, size_t* piSize) = 0;
    virtual GC_ERROR IFGetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                     void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR IFOpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) = 0;
    virtual GC_ERROR DevClose(const char* sDeviceID) = 0;
    virtual std::string GetIdentifier() = 0;
};

class IDevice : public IModule {
public:
    virtual ~IDevice() {}
    virtual GC_ERROR Initialize() = 0;
    virtual void Destroy() = 0;
    virtual GC_ERROR DevGetNumDataStreams(uint32_t* piNumDataStreams) = 0;
    virtual GC_ERROR DevGetDataStreamID(uint32_t iIndex, char* sDataStreamID, size_t* piSize) = 0;
    virtual GC_ERROR DevGetPort(PORT_HANDLE* phRemoteDevice) = 0;
    virtual GC_ERROR DevOpenDataStream(const char* sDataStreamID, DS_HANDLE* phDataStream) = 0;
    virtual GC_ERROR DSClose(const char* sDataStreamID) = 0;
    virtual DEVICE_ACCESS_STATUS_LIST GetAccessMode() = 0;
    virtual std::string GetIdentifier() = 0;
};

class IStream : public IModule {
public:
    virtual ~IStream() {}
    virtual GC_ERROR Initialize() = 0;
    virtual void Destroy() = 0;
    virtual GC_ERROR AllocAndAnnounceBuffer(size_t iBufferSize, void* pPrivate, BUFFER_HANDLE* phBuffer) = 0;
    virtual GC_ERROR AnnounceBuffer(void* pBuffer, size_t iSize, void* pPrivate, BUFFER_HANDLE* phBuffer) = 0;
    virtual GC_ERROR RevokeBuffer(BUFFER_HANDLE hBuffer, void** pBuffer, void** pPrivate) = 0;
    virtual GC_ERROR GetBufferID(uint32_t iIndex, BUFFER_HANDLE* phBuffer) = 0;
    virtual GC_ERROR GetInfo(STREAM_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR QueueBuffer(BUFFER_HANDLE hBuffer) = 0;
    virtual GC_ERROR FlushQueue(ACQ_QUEUE_TYPE iOperation) = 0;
    virtual GC_ERROR StartAcquisition(ACQ_START_FLAGS iStartFlags, uint64_t iNumToAcquire) = 0;
    virtual GC_ERROR StopAcquisition(ACQ_STOP_FLAGS iStopFlags) = 0;
    virtual GC_ERROR GetBufferInfo(BUFFER_HANDLE hBuffer, BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                   void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetBufferChunkData(BUFFER_HANDLE hBuffer, SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) = 0;
    virtual GC_ERROR GetFilledBuffer(void* pEventData, size_t* piSize) = 0;
    virtual GC_ERROR GetNumBufferParts(BUFFER_HANDLE hBuffer, uint32_t* piNumParts) = 0;
    virtual GC_ERROR GetBufferPartInfo(BUFFER_HANDLE hBuffer, uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                       INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual std::string GetIdentifier() = 0;
};

// Implemented by the announced buffer; it has no operations of its own.
class IStreamBuffer : public IModule {
public:
    virtual ~IStreamBuffer() {}
};

// Events are always destroyed through the type that created them, hence no virtual destructor here.
class IEvent {
public:
    virtual GC_ERROR GetData(void* pBuffer, size_t* piSize, uint64_t iTimeout) = 0;
    virtual GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                 INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) = 0;
    virtual GC_ERROR Flush() = 0;
    virtual GC_ERROR Kill() = 0;

protected:
    ~IEvent() {}
};

class IEnumerationInfo;
typedef boost::shared_ptr<IEnumerationInfo> EnumerationInfoPtr;

class IEnumerationInfo {
public:
    virtual ~IEnumerationInfo() {}
    virtual GC_ERROR GetInfo(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetInfoPrivate(int32_t iInfoCmd, int32_t* piType, void* pBuffer, size_t* piSize) = 0;
    virtual const char* GetIdentifier() = 0;
    virtual EnumerationInfoPtr Clone() = 0;
};

// Callback pair through which a module computes a register block before a port read
// and applies it after a port write.
class IRegisterSpace {
public:
    virtual ~IRegisterSpace() {}
    virtual bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) = 0;
    virtual bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) = 0;
};

// Source of remote-device events that a device supplies to its remote-device event object.
class ICameraEventStream {
public:
    virtual ~ICameraEventStream() {}
    virtual GC_ERROR GetDeviceEvent(void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR FlushEvents() = 0;
    virtual uint32_t GetEventNumInQueue() = 0;
    virtual uint32_t GetEventMaxSize(EVENT_INFO_CMD iInfoCmd) = 0;
    virtual uint64_t GetEventData(EVENT_DATA_INFO_CMD iInfoCmd, const void* pEventData, size_t iDataSize) = 0;
};

typedef boost::shared_ptr<ISystem> SystemPtrT;
typedef boost::shared_ptr<IInterface> InterfacePtrT;
typedef boost::shared_ptr<IDevice> DevicePtrT;
typedef boost::shared_ptr<IStream> StreamPtrT;
typedef boost::shared_ptr<IStreamBuffer> StreamBufferPtrT;
typedef boost::shared_ptr<IModule> ModulePtrT;
typedef boost::shared_ptr<IPort> PortPtrT;
typedef boost::shared_ptr<IEventSource> EventSourcePtrT;
typedef boost::shared_ptr<IEvent> EventPtrT;

#endif
