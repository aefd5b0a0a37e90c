// Test-only producer: a system with two interfaces, devices and one data stream each,
// completed by a fake acquisition engine behind the stream's low-level hooks. The engine
// logs every hook call in order and can be told to fail at any hook. Used directly by the
// unit tests and, built as a producer module, through the exported functions.
#ifndef TESTS_FRAMEWORK_FAKEPRODUCER_H
#define TESTS_FRAMEWORK_FAKEPRODUCER_H

#include <GenTLProducerBase/DefaultDevice.h>
#include <GenTLProducerBase/DefaultInterface.h>
#include <GenTLProducerBase/DefaultStream.h>
#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <GenTLProducerBase/DefaultSystem.h>
#include <GenTLProducerBase/NodemapDeliveredEvent.h>

#include <string>
#include <vector>

namespace fake {

// Registers of the fake modules above the framework's own.
enum FakeRegisters : uint64_t {
    FAKE_STREAM_REG_FAIL_HOOK = 0xA00,      // write: index into HookNames() to fail, 0xFFFFFFFF for none
    FAKE_STREAM_REG_HOOK_CALLS = 0xA04,     // read: number of hook calls so far
    FAKE_STREAM_REG_AUTO_COMPLETE = 0xA08,  // read/write: the engine fills buffers at once
    FAKE_DEVICE_REG_LOSE_DEVICE = 0xA00     // write: report the device as lost
};

const std::vector<std::string>& HookNames();

class CFakeStream : public CDefaultStream {
public:
    CFakeStream(EnumerationInfoPtr info, GenTLHandle_t hParent);
    ~CFakeStream() override;

    void SetPortInfo() override;
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;
    GC_ERROR Initialize() override;

    QueueableStreamBufferPtrT CreateBuffer(size_t contextIndex) override;
    GC_ERROR LowLevelPrepareGrab() override;
    GC_ERROR LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) override;
    GC_ERROR LowLevelFinishGrab() override;
    GC_ERROR LowLevelStartStreaming() override;
    GC_ERROR LowLevelStopStreaming() override;
    GC_ERROR LowLevelRegisterBuffer(CQueueableStreamBuffer* pBuffer) override;
    GC_ERROR LowLevelDeregisterBuffer(CQueueableStreamBuffer* pBuffer) override;
    GC_ERROR LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) override;
    WaitObject_t LowLevelGetOutputQueueWaitObject() override;
    GC_ERROR LowLevelUpdateQueues() override;
    size_t LowLevelGetPayloadSize() override;

    // Test controls (take the stream lock).
    void FailAt(const std::string& hook, GC_ERROR code = GC_ERR_IO);
    void SetAutoComplete(bool on);
    std::vector<std::string> TakeLog();
    // Fills the first n buffers the engine holds and reports them completed.
    size_t CompleteBuffers(size_t n);
    // At the next stop the engine fills its first n buffers, which it hands back only
    // when finished: frames that were in flight when the stop came.
    void CompleteWhileStopping(size_t n);
    // Every record sits in exactly one of the five queues and every queue is well linked.
    bool QueuesConsistent(std::string* why = nullptr);
    // Context indices of a queue from head to tail.
    std::vector<size_t> Order(Queue q);
    std::vector<size_t> FreeOrder();
    bool EngineStreaming();
    // Unqueued buffers when the engine was last told to stop.
    size_t UnqueuedAtLastStop();
    bool IsGrabbing();
    CDefaultStreamBuffer* Record(size_t contextIndex);
    // Puts a record at the back of a queue, to set up queue states directly.
    void Place(size_t contextIndex, Queue q);

private:
    GC_ERROR Hook(const char* name);
    void HandToEngine();
    void Fill(CDefaultStreamBuffer* record);

    std::vector<std::string> m_log;
    std::string m_failAt;
    GC_ERROR m_failCode;
    bool m_streaming;
    bool m_prepared;
    bool m_autoComplete;
    uint64_t m_nextFrameId;
    WaitObject_t m_engineCompleted;  // set while completed buffers wait for UpdateQueues
    size_t m_completedPending;
    size_t m_unqueuedAtStop = 0;
    size_t m_completeWhileStopping = 0;
};

// A remote device port with 64 KiB of plain read/write memory.
class CFakeRemotePort : public CDefaultPort<IPort> {
public:
    CFakeRemotePort();
    GC_ERROR Initialize() override;
    void SetPortInfo() override;
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;

private:
    std::vector<uint8_t> m_memory;
};

class CFakeDevice : public CDefaultDevice {
public:
    CFakeDevice(EnumerationInfoPtr info, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS flags, size_t numStreams);
    ~CFakeDevice() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    void SetPortInfo() override;
    GC_ERROR DevGetPort(PORT_HANDLE* phRemoteDevice) override;
    GC_ERROR CreateStream(uint32_t index, DS_HANDLE* phDataStream) override;
    GC_ERROR Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) override;
    GC_ERROR Unregister(EVENT_TYPE iEventID) override;
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;

    // What the device's loss report does: one record when notification asks for it.
    bool ReportDeviceLost();
    StreamPtrT OpenStreamAt(size_t index);

private:
    void ReleaseOwn();

    size_t m_numStreams;
    boost::shared_ptr<CFakeRemotePort> m_remotePort;
    GenTLHandle_t m_hRemotePort;
    boost::shared_ptr<CNodemapDeliveredEvent> m_moduleEvent;
};

class CFakeInterface : public CDefaultInterface {
public:
    CFakeInterface(EnumerationInfoPtr info, GenTLHandle_t hParent);
    void SetPortInfo() override;
    GC_ERROR IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR CreateDevice(uint32_t index, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) override;

    // The devices the next list update finds (identifiers "<interface>-DEV<n>").
    void SetVisibleDevices(const std::vector<std::string>& ids);
    DevicePtrT OpenDeviceAt(size_t index);
    uint32_t SelectedDevice();

private:
    std::vector<std::string> m_visible;
};

class CFakeSystem : public CDefaultSystem {
public:
    explicit CFakeSystem(EnumerationInfoPtr info);
    void SetPortInfo() override;
    GC_ERROR TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR CreateInterface(uint32_t index, IF_HANDLE* phIface) override;

    void SetVisibleInterfaces(const std::vector<std::string>& ids);
    size_t UpdateCount();
    uint32_t SelectedInterface();

private:
    std::vector<std::string> m_visible;
    size_t m_updates;
};

// The system record the fake producer hands to GCInitLib.
EnumerationInfoPtr MakeSystemInfo();

// The XML the fake hooks serve for a port identifier; empty when none.
std::string XmlFor(const std::string& portId);

}  // namespace fake

#endif
