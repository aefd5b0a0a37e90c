// Loads a GenTL producer module with the dynamic loader and resolves its exported
// functions, as any consumer would.
#ifndef TOOLS_GENTLLOADER_H
#define TOOLS_GENTLLOADER_H

#include <GenTLProducerBase/GenTL.h>

#include <string>

#define GENTL_LOADER_FUNCTIONS(X) \
    X(GCGetInfo)                  \
    X(GCGetLastError)             \
    X(GCInitLib)                  \
    X(GCCloseLib)                 \
    X(GCReadPort)                 \
    X(GCWritePort)                \
    X(GCGetPortURL)               \
    X(GCGetPortInfo)              \
    X(GCGetNumPortURLs)           \
    X(GCGetPortURLInfo)           \
    X(GCReadPortStacked)          \
    X(GCWritePortStacked)         \
    X(GCRegisterEvent)            \
    X(GCUnregisterEvent)          \
    X(EventGetData)               \
    X(EventGetDataInfo)           \
    X(EventGetInfo)               \
    X(EventFlush)                 \
    X(EventKill)                  \
    X(TLOpen)                     \
    X(TLClose)                    \
    X(TLGetInfo)                  \
    X(TLGetNumInterfaces)         \
    X(TLGetInterfaceID)           \
    X(TLGetInterfaceInfo)         \
    X(TLOpenInterface)            \
    X(TLUpdateInterfaceList)      \
    X(IFClose)                    \
    X(IFGetInfo)                  \
    X(IFGetNumDevices)            \
    X(IFGetDeviceID)              \
    X(IFUpdateDeviceList)         \
    X(IFGetDeviceInfo)            \
    X(IFOpenDevice)               \
    X(IFGetParentTL)              \
    X(DevGetPort)                 \
    X(DevGetNumDataStreams)       \
    X(DevGetDataStreamID)         \
    X(DevOpenDataStream)          \
    X(DevGetInfo)                 \
    X(DevClose)                   \
    X(DevGetParentIF)             \
    X(DSAnnounceBuffer)           \
    X(DSAllocAndAnnounceBuffer)   \
    X(DSFlushQueue)               \
    X(DSStartAcquisition)         \
    X(DSStopAcquisition)          \
    X(DSGetInfo)                  \
    X(DSGetBufferID)              \
    X(DSClose)                    \
    X(DSRevokeBuffer)             \
    X(DSQueueBuffer)              \
    X(DSGetBufferInfo)            \
    X(DSGetBufferChunkData)       \
    X(DSGetParentDev)             \
    X(DSGetNumBufferParts)        \
    X(DSGetBufferPartInfo)

class CGenTLLoader {
public:
    CGenTLLoader() = default;
    ~CGenTLLoader();
    CGenTLLoader(const CGenTLLoader&) = delete;
    CGenTLLoader& operator=(const CGenTLLoader&) = delete;

    // Loads the module and resolves every function; false with Error() set when the module
    // cannot be loaded or lacks a function.
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }
    void* NativeHandle() const { return m_handle; }

#define GENTL_LOADER_MEMBER(name) GenTL::P##name name = nullptr;
    GENTL_LOADER_FUNCTIONS(GENTL_LOADER_MEMBER)
#undef GENTL_LOADER_MEMBER

private:
    void* m_handle = nullptr;
    std::string m_error;
};

#endif
