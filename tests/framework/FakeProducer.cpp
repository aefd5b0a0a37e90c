#include "FakeProducer.h"

#include <GenTLProducerBase/DefaultDeviceInfo.h>
#include <GenTLProducerBase/DefaultInterfaceInfo.h>
#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/DefaultStaticStreamInfo.h>
#include <GenTLProducerBase/DefaultSystemInfo.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include <cstring>
#include <stdexcept>

namespace fake {

const std::vector<std::string>& HookNames() {
    static const std::vector<std::string> names = {
        "CreateBuffer",  "PrepareGrab",    "FlushToBeFilled",  "FinishGrab",  "StartStreaming",
        "StopStreaming", "RegisterBuffer", "DeregisterBuffer", "QueueBuffer", "UpdateQueues"};
    return names;
}

// ---------------------------------------------------------------- stream

CFakeStream::CFakeStream(EnumerationInfoPtr info, GenTLHandle_t hParent)
    : CDefaultStream(info, hParent),
      m_failCode(GC_ERR_IO),
      m_streaming(false),
      m_prepared(false),
      m_autoComplete(false),
      m_nextFrameId(1),
      m_engineCompleted(CreateWaitObject(0)),
      m_completedPending(0) {}

CFakeStream::~CFakeStream() {
    scoped_lock lock(m_lock);
    // The engine lets go of every buffer before the framework frees the records.
    m_streaming = false;
    m_toBeFilledQueue.clear();
    if (m_engineCompleted) CloseWaitObject(m_engineCompleted);
    m_engineCompleted = nullptr;
}

void CFakeStream::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "FakeStreamPort", "TLDataStream", "DataStream", "OEM",
                                            "Fake", "1.0", "Custom", "Fake stream"));
}

GC_ERROR CFakeStream::Initialize() {
    scoped_lock lock(m_lock);
    const GC_ERROR r = CDefaultStream::Initialize();
    if (r != GC_ERR_SUCCESS) return r;
    m_oRegMap.AddReg(FAKE_STREAM_REG_FAIL_HOOK, CRegisterMap::ACCESS_WRITE, 0xFFFFFFFFu, this);
    m_oRegMap.AddReg(FAKE_STREAM_REG_HOOK_CALLS, CRegisterMap::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(FAKE_STREAM_REG_AUTO_COMPLETE, CRegisterMap::ACCESS_READWRITE, 0, this);
    return GC_ERR_SUCCESS;
}

bool CFakeStream::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (CDefaultStream::RegisterSpaceWrite(iAddress, pData, iSize)) return true;
    switch (iAddress) {
        case FAKE_STREAM_REG_FAIL_HOOK: {
            const uint32_t index = RegisterSpaceHelper::GetValue32(pData, iSize);
            m_failAt = index < HookNames().size() ? HookNames()[index] : std::string();
            return true;
        }
        case FAKE_STREAM_REG_AUTO_COMPLETE:
            SetAutoComplete(RegisterSpaceHelper::GetValue32(pData, iSize) != 0);
            return true;
        default:
            return false;
    }
}

bool CFakeStream::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (CDefaultStream::RegisterSpaceRead(iAddress, pData, iSize)) return true;
    switch (iAddress) {
        case FAKE_STREAM_REG_HOOK_CALLS:
            RegisterSpaceHelper::SetValue32(static_cast<uint32_t>(m_log.size()), pData, iSize);
            return true;
        case FAKE_STREAM_REG_AUTO_COMPLETE:
            RegisterSpaceHelper::SetValue32(m_autoComplete ? 1 : 0, pData, iSize);
            return true;
        default:
            return false;
    }
}

GC_ERROR CFakeStream::Hook(const char* name) {
    m_log.push_back(name);
    return m_failAt == name ? m_failCode : GC_ERR_SUCCESS;
}

void CFakeStream::HandToEngine() {
    while (CQueueableStreamBuffer* b = m_inputQueue.front()) {
        b->ResetData();
        m_toBeFilledQueue.move_back(b);
    }
    if (m_autoComplete && !m_toBeFilledQueue.empty()) SignalWaitObject(m_engineCompleted);
}

QueueableStreamBufferPtrT CFakeStream::CreateBuffer(size_t contextIndex) {
    if (Hook("CreateBuffer") != GC_ERR_SUCCESS) return QueueableStreamBufferPtrT();
    return QueueableStreamBufferPtrT(new CDefaultStreamBuffer(contextIndex, m_hThis));
}

GC_ERROR CFakeStream::LowLevelPrepareGrab() {
    const GC_ERROR r = Hook("PrepareGrab");
    if (r == GC_ERR_SUCCESS) m_prepared = true;
    return r;
}

GC_ERROR CFakeStream::LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) {
    const GC_ERROR r = Hook("FlushToBeFilled");
    // The buffers come back even when the engine reports a failure.
    StreamQueue_t& to = GetQueue(target);
    if (end == Back)
        while (CQueueableStreamBuffer* b = m_toBeFilledQueue.front()) to.move_back(b);
    else
        while (CQueueableStreamBuffer* b = m_toBeFilledQueue.back()) to.move_front(b);
    m_completedPending = 0;
    ResetWaitObject(m_engineCompleted);
    return r;
}

GC_ERROR CFakeStream::LowLevelFinishGrab() {
    const GC_ERROR r = Hook("FinishGrab");
    // Buffers the engine still holds go back to the input queue, oldest first.
    while (CQueueableStreamBuffer* b = m_toBeFilledQueue.back()) m_inputQueue.move_front(b);
    m_completedPending = 0;
    ResetWaitObject(m_engineCompleted);
    m_prepared = false;
    return r;
}

GC_ERROR CFakeStream::LowLevelStartStreaming() {
    const GC_ERROR r = Hook("StartStreaming");
    if (r != GC_ERR_SUCCESS) return r;
    m_streaming = true;
    HandToEngine();
    return r;
}

GC_ERROR CFakeStream::LowLevelStopStreaming() {
    const GC_ERROR r = Hook("StopStreaming");
    m_unqueuedAtStop = m_unqueuedBuffers.size();
    // Frames in flight complete; their buffers stay with the engine until it is finished.
    CQueueableStreamBuffer* b = m_toBeFilledQueue.front();
    for (; b && m_completeWhileStopping > 0; b = b->next, --m_completeWhileStopping)
        Fill(static_cast<CDefaultStreamBuffer*>(b));
    m_completeWhileStopping = 0;
    m_streaming = false;
    return r;
}

GC_ERROR CFakeStream::LowLevelRegisterBuffer(CQueueableStreamBuffer*) { return Hook("RegisterBuffer"); }

GC_ERROR CFakeStream::LowLevelDeregisterBuffer(CQueueableStreamBuffer*) { return Hook("DeregisterBuffer"); }

GC_ERROR CFakeStream::LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) {
    const GC_ERROR r = Hook("QueueBuffer");
    if (r != GC_ERR_SUCCESS) return r;
    m_inputQueue.move_back(pBuffer);
    if (m_streaming) HandToEngine();
    return r;
}

WaitObject_t CFakeStream::LowLevelGetOutputQueueWaitObject() { return m_engineCompleted; }

GC_ERROR CFakeStream::LowLevelUpdateQueues() {
    const GC_ERROR r = Hook("UpdateQueues");
    if (r != GC_ERR_SUCCESS) return r;
    if (m_streaming) HandToEngine();
    size_t n = m_completedPending;
    if (m_autoComplete && m_streaming) n = m_toBeFilledQueue.size();
    m_completedPending = 0;
    for (size_t i = 0; i < n; ++i) {
        CQueueableStreamBuffer* b = m_toBeFilledQueue.front();
        if (!b) break;
        Fill(static_cast<CDefaultStreamBuffer*>(b));
        m_outputQueue.move_back(b);
    }
    ResetWaitObject(m_engineCompleted);
    return r;
}

void CFakeStream::Fill(CDefaultStreamBuffer* record) {
    record->m_nFrameID = m_nextFrameId++;
    record->m_nSizeFilled = record->m_nSize;
    record->m_nDataSize = record->m_nSize;
    record->m_bNewData = true;
    record->m_nAcquireDate = record->m_nFrameID * 1000;
    if (record->m_pBuffer && record->m_nSize >= sizeof(uint64_t))
        std::memcpy(record->m_pBuffer, &record->m_nFrameID, sizeof(uint64_t));
}

size_t CFakeStream::LowLevelGetPayloadSize() { return 1024; }

void CFakeStream::FailAt(const std::string& hook, GC_ERROR code) {
    scoped_lock lock(m_lock);
    m_failAt = hook;
    m_failCode = code;
}

void CFakeStream::SetAutoComplete(bool on) {
    scoped_lock lock(m_lock);
    m_autoComplete = on;
    if (on && m_streaming && !m_toBeFilledQueue.empty()) SignalWaitObject(m_engineCompleted);
}

std::vector<std::string> CFakeStream::TakeLog() {
    scoped_lock lock(m_lock);
    std::vector<std::string> log;
    log.swap(m_log);
    return log;
}

size_t CFakeStream::CompleteBuffers(size_t n) {
    scoped_lock lock(m_lock);
    const size_t held = m_toBeFilledQueue.size();
    m_completedPending = n < held ? n : held;
    if (m_completedPending) SignalWaitObject(m_engineCompleted);
    return m_completedPending;
}

void CFakeStream::CompleteWhileStopping(size_t n) {
    scoped_lock lock(m_lock);
    m_completeWhileStopping = n;
}

bool CFakeStream::QueuesConsistent(std::string* why) {
    scoped_lock lock(m_lock);
    auto fail = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    StreamQueue_t* queues[] = {&m_freeBufferContexts, &m_unqueuedBuffers, &m_inputQueue, &m_toBeFilledQueue,
                               &m_outputQueue};
    size_t total = 0;
    for (StreamQueue_t* q : queues) {
        size_t count = 0;
        CQueueableStreamBuffer* prev = nullptr;
        for (CQueueableStreamBuffer* b = q->front(); b; b = b->next) {
            if (b->pQueue != q) return fail("record linked in a queue it does not name");
            if (b->previous != prev) return fail("broken back link");
            prev = b;
            if (++count > m_allBufferContexts.size()) return fail("cycle");
        }
        if (prev != q->back()) return fail("tail mismatch");
        if (count != q->size()) return fail("count mismatch");
        total += count;
    }
    if (total != m_allBufferContexts.size()) return fail("records outside the five queues");
    for (const auto& r : m_allBufferContexts) {
        bool found = false;
        for (StreamQueue_t* q : queues) found = found || r->pQueue == q;
        if (!found) return fail("record in no queue");
    }
    // The output queue's wait object is set exactly while it holds buffers.
    WaitObject_t w = m_outputQueue.GetEvent().GetWaitObject();
    if (w && (WaitObjectIsSignalled(w) != 0) != !m_outputQueue.empty()) return fail("output wait object out of step");
    return true;
}

std::vector<size_t> CFakeStream::Order(Queue q) {
    scoped_lock lock(m_lock);
    std::vector<size_t> order;
    for (CQueueableStreamBuffer* b = GetQueue(q).front(); b; b = b->next) order.push_back(b->GetContextIndex());
    return order;
}

std::vector<size_t> CFakeStream::FreeOrder() {
    scoped_lock lock(m_lock);
    std::vector<size_t> order;
    for (CQueueableStreamBuffer* b = m_freeBufferContexts.front(); b; b = b->next)
        order.push_back(b->GetContextIndex());
    return order;
}

bool CFakeStream::EngineStreaming() {
    scoped_lock lock(m_lock);
    return m_streaming;
}

size_t CFakeStream::UnqueuedAtLastStop() {
    scoped_lock lock(m_lock);
    return m_unqueuedAtStop;
}

bool CFakeStream::IsGrabbing() {
    scoped_lock lock(m_lock);
    return m_bIsGrabbing;
}

CDefaultStreamBuffer* CFakeStream::Record(size_t contextIndex) {
    scoped_lock lock(m_lock);
    return contextIndex < m_allBufferContexts.size()
               ? static_cast<CDefaultStreamBuffer*>(m_allBufferContexts[contextIndex].get())
               : nullptr;
}

void CFakeStream::Place(size_t contextIndex, Queue q) {
    scoped_lock lock(m_lock);
    GetQueue(q).move_back(m_allBufferContexts.at(contextIndex).get());
}

// ---------------------------------------------------------------- remote port

CFakeRemotePort::CFakeRemotePort() : m_memory(0x10000, 0) {}

GC_ERROR CFakeRemotePort::Initialize() {
    scoped_lock lock(m_lock);
    CDefaultPort<IPort>::Initialize();
    m_initialized = true;
    return GC_ERR_SUCCESS;
}

void CFakeRemotePort::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "FakeRemotePort", "Device", "Device", "OEM", "Fake",
                                            "1.0", "Custom", "Fake remote device"));
}

GC_ERROR CFakeRemotePort::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iAddress > m_memory.size() || *piSize > m_memory.size() - iAddress) return GC_ERR_INVALID_ADDRESS;
    std::memcpy(m_memory.data() + iAddress, pBuffer, *piSize);
    return GC_ERR_SUCCESS;
}

GC_ERROR CFakeRemotePort::ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iAddress > m_memory.size() || *piSize > m_memory.size() - iAddress) return GC_ERR_INVALID_ADDRESS;
    std::memcpy(pBuffer, m_memory.data() + iAddress, *piSize);
    return GC_ERR_SUCCESS;
}

// ---------------------------------------------------------------- device

CFakeDevice::CFakeDevice(EnumerationInfoPtr info, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS flags, size_t numStreams)
    : CDefaultDevice(info, hParent, flags), m_numStreams(numStreams), m_hRemotePort(nullptr) {
    for (size_t i = 0; i < m_numStreams; ++i) {
        const std::string id = "Stream" + std::to_string(i);
        m_streamIndex.AddInfo(EnumerationInfoPtr(new CDefaultStaticStreamInfo(id.c_str(), "Custom", 1)));
    }
}

CFakeDevice::~CFakeDevice() {
    scoped_lock lock(m_lock);
    m_moduleEvent.reset();
    m_remotePort.reset();
}

void CFakeDevice::ReleaseOwn() {
    boost::shared_ptr<CNodemapDeliveredEvent> ev;
    ev.swap(m_moduleEvent);
    if (ev) ev->Destroy();
    if (m_hRemotePort) HandleMapper::RemovePort(m_hRemotePort);
    m_hRemotePort = nullptr;
    if (m_remotePort) m_remotePort->Destroy();
    m_remotePort.reset();
}

GC_ERROR CFakeDevice::Initialize() {
    scoped_lock lock(m_lock);
    const GC_ERROR r = CDefaultDevice::Initialize();
    if (r != GC_ERR_SUCCESS) return r;
    m_oRegMap.AddReg(FAKE_DEVICE_REG_LOSE_DEVICE, CRegisterMap::ACCESS_WRITE, 0, this);
    return GC_ERR_SUCCESS;
}

void CFakeDevice::Destroy() {
    scoped_lock lock(m_lock);
    ReleaseOwn();
    CDefaultDevice::Destroy();
}

void CFakeDevice::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "FakeDevicePort", "TLDevice", "Device", "OEM", "Fake",
                                            "1.0", "Custom", "Fake device"));
}

GC_ERROR CFakeDevice::DevGetPort(PORT_HANDLE* phRemoteDevice) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!phRemoteDevice) return GC_ERR_INVALID_PARAMETER;
    if (!m_remotePort) {
        boost::shared_ptr<CFakeRemotePort> port(new CFakeRemotePort);
        port->Initialize();
        m_hRemotePort = HandleMapper::AddPort(port);
        if (!m_hRemotePort) return GC_ERR_ERROR;
        m_remotePort = port;
    }
    *phRemoteDevice = m_hRemotePort;
    return GC_ERR_SUCCESS;
}

GC_ERROR CFakeDevice::CreateStream(uint32_t index, DS_HANDLE* phDataStream) {
    scoped_lock lock(m_lock);
    boost::shared_ptr<CFakeStream> stream(new CFakeStream(m_streamIndex.GetEnumerationInfoPtr(index), m_hThis));
    const GC_ERROR r = stream->Initialize();
    if (r != GC_ERR_SUCCESS) return r;
    const GenTLHandle_t h = HandleMapper::AddStream(stream);
    if (!h) {
        stream->Destroy();
        return GC_ERR_ERROR;
    }
    stream->SetGenTLModuleHandle(h);
    m_streamIndex.AddModule(index, stream);
    if (phDataStream) *phDataStream = h;
    return GC_ERR_SUCCESS;
}

StreamPtrT CFakeDevice::OpenStreamAt(size_t index) {
    scoped_lock lock(m_lock);
    DS_HANDLE h = nullptr;
    const std::string id = m_streamIndex.GetEnumerationInfo(index)->GetIdentifier();
    if (DevOpenDataStream(id.c_str(), &h) != GC_ERR_SUCCESS) return StreamPtrT();
    return m_streamIndex.GetModule(index);
}

GC_ERROR CFakeDevice::Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_MODULE) return GC_ERR_NOT_IMPLEMENTED;
    if (m_moduleEvent) return GC_ERR_RESOURCE_IN_USE;
    if (!phEvent) return GC_ERR_INVALID_PARAMETER;
    boost::shared_ptr<CNodemapDeliveredEvent> ev(new CNodemapDeliveredEvent(4));
    const GC_ERROR r = ev->Initialize();
    if (r != GC_ERR_SUCCESS) return r;
    EnterEventHandle(ev, phEvent);
    m_moduleEvent = ev;
    return GC_ERR_SUCCESS;
}

GC_ERROR CFakeDevice::Unregister(EVENT_TYPE iEventID) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iEventID != EVENT_MODULE) return GC_ERR_NOT_IMPLEMENTED;
    if (!m_moduleEvent) return GC_ERR_NOT_INITIALIZED;
    boost::shared_ptr<CNodemapDeliveredEvent> ev;
    ev.swap(m_moduleEvent);
    ev->Destroy();
    return GC_ERR_SUCCESS;
}

bool CFakeDevice::ReportDeviceLost() {
    scoped_lock lock(m_lock);
    if (!m_moduleEvent || !CheckIfNeedToFireEventAndResetOnceSetting(DefaultEventSelectorIndex_DeviceLost))
        return false;
    const int32_t payload = 1;
    m_moduleEvent->AddDataToQueue(int32_t(CNodemapDeliveredEvent::EventSelectorDeviceLostValue), &payload,
                                  sizeof(payload));
    return true;
}

bool CFakeDevice::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (CDefaultDevice::RegisterSpaceWrite(iAddress, pData, iSize)) return true;
    if (iAddress != FAKE_DEVICE_REG_LOSE_DEVICE) return false;
    ReportDeviceLost();
    return true;
}

bool CFakeDevice::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    return CDefaultDevice::RegisterSpaceRead(iAddress, pData, iSize);
}

// ---------------------------------------------------------------- interface

CFakeInterface::CFakeInterface(EnumerationInfoPtr info, GenTLHandle_t hParent) : CDefaultInterface(info, hParent) {
    const std::string id = info ? info->GetIdentifier() : "";
    m_visible = {id + "-DEV0", id + "-DEV1"};
}

void CFakeInterface::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "FakeInterfacePort", "TLInterface", "Interface", "OEM",
                                            "Fake", "1.0", "Custom", "Fake interface"));
}

void CFakeInterface::SetVisibleDevices(const std::vector<std::string>& ids) {
    scoped_lock lock(m_lock);
    m_visible = ids;
}

GC_ERROR CFakeInterface::IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    m_deviceIndex.PrepareUpdate();
    for (const std::string& id : m_visible) {
        const std::string model = "FakeModel-" + id, name = "Fake " + id, serial = "SN-" + id;
        CDefaultDeviceInfo info(id.c_str(), "FakeVendor", model.c_str(), "Custom", name.c_str(),
                                DEVICE_ACCESS_STATUS_READWRITE, 1, "FakeProduct", "FakeManufacturer", serial.c_str(),
                                "1.2.3", "user");
        m_deviceIndex.AddInfo(info);
    }
    const bool changed = m_deviceIndex.IsChanged();
    m_deviceIndex.RemoveNotUpdatedInfos();
    const GC_ERROR r = CDefaultInterface::IFUpdateDeviceList(nullptr, iTimeout);
    if (pbChanged) *pbChanged = changed;
    return r;
}

GC_ERROR CFakeInterface::CreateDevice(uint32_t index, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) {
    scoped_lock lock(m_lock);
    boost::shared_ptr<CFakeDevice> device(
        new CFakeDevice(m_deviceIndex.GetEnumerationInfoPtr(index), m_hThis, iOpenFlags, 1));
    const GC_ERROR r = device->Initialize();
    if (r != GC_ERR_SUCCESS) return r;
    const GenTLHandle_t h = HandleMapper::AddDevice(device);
    if (!h) {
        device->Destroy();
        return GC_ERR_ERROR;
    }
    device->SetGenTLModuleHandle(h);
    m_deviceIndex.AddModule(index, device);
    if (phDevice) *phDevice = h;
    return GC_ERR_SUCCESS;
}

DevicePtrT CFakeInterface::OpenDeviceAt(size_t index) {
    scoped_lock lock(m_lock);
    DEV_HANDLE h = nullptr;
    const std::string id = m_deviceIndex.GetEnumerationInfo(index)->GetIdentifier();
    if (IFOpenDevice(id.c_str(), DEVICE_ACCESS_CONTROL, &h) != GC_ERR_SUCCESS) return DevicePtrT();
    return m_deviceIndex.GetModule(index);
}

uint32_t CFakeInterface::SelectedDevice() {
    scoped_lock lock(m_lock);
    return m_selectedDeviceIndex;
}

// ---------------------------------------------------------------- system

CFakeSystem::CFakeSystem(EnumerationInfoPtr info) : CDefaultSystem(info), m_visible({"IF0", "IF1"}), m_updates(0) {}

void CFakeSystem::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "FakeSystemPort", "TLSystem", "System", "OEM", "Fake",
                                            "1.0", "Custom", "Fake system"));
}

void CFakeSystem::SetVisibleInterfaces(const std::vector<std::string>& ids) {
    scoped_lock lock(m_lock);
    m_visible = ids;
}

size_t CFakeSystem::UpdateCount() {
    scoped_lock lock(m_lock);
    return m_updates;
}

uint32_t CFakeSystem::SelectedInterface() {
    scoped_lock lock(m_lock);
    return m_selectedInterfaceIndex;
}

GC_ERROR CFakeSystem::TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    ++m_updates;
    m_interfaceIndex.PrepareUpdate();
    for (const std::string& id : m_visible) {
        const std::string name = "Fake interface " + id;
        CDefaultInterfaceInfo info(id.c_str(), "Custom", name.c_str(), 1);
        m_interfaceIndex.AddInfo(info);
    }
    const bool changed = m_interfaceIndex.IsChanged();
    m_interfaceIndex.RemoveNotUpdatedInfos();
    const GC_ERROR r = CDefaultSystem::TLUpdateInterfaceList(nullptr, iTimeout);
    if (pbChanged) *pbChanged = changed;
    return r;
}

GC_ERROR CFakeSystem::CreateInterface(uint32_t index, IF_HANDLE* phIface) {
    scoped_lock lock(m_lock);
    boost::shared_ptr<CFakeInterface> iface(new CFakeInterface(m_interfaceIndex.GetEnumerationInfoPtr(index), m_hThis));
    const GC_ERROR r = iface->Initialize();
    if (r != GC_ERR_SUCCESS) return r;
    const GenTLHandle_t h = HandleMapper::AddInterface(iface);
    if (!h) {
        iface->Destroy();
        return GC_ERR_ERROR;
    }
    iface->SetGenTLModuleHandle(h);
    m_interfaceIndex.AddModule(index, iface);
    if (phIface) *phIface = h;
    return GC_ERR_SUCCESS;
}

EnumerationInfoPtr MakeSystemInfo() {
    return EnumerationInfoPtr(
        new CDefaultSystemInfo("FakeTL", "FakeVendor", "FakeModel", "1.0.0", "Custom", 1, "Fake transport layer"));
}

std::string XmlFor(const std::string& portId) {
    if (portId == "FakeSystemPort") return "<RegisterDescription ModelName=\"FakeSystem\"/>";
    if (portId == "FakeInterfacePort") return "<RegisterDescription ModelName=\"FakeInterface\"/>";
    if (portId == "FakeDevicePort") return "<RegisterDescription ModelName=\"FakeDevice\"/>";
    if (portId == "FakeStreamPort") return "<RegisterDescription ModelName=\"FakeStream\"/>";
    return std::string();
}

}  // namespace fake
