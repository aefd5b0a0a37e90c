#include "CameraEventStreamGEV.h"

#include "DeviceGEV.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/LastError.h>

#include "ByteOrder.h"

#include <boost/thread/lock_guard.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

typedef boost::lock_guard<boost::recursive_mutex> Guard;

const uint32_t cTraceEvents = 0x200;
const uint32_t cTraceErrors = 0x20;

bool IsError(GXSTATUS status) { return (status >> 30) == 3; }

void TraceStatus(const char* format, GXSTATUS status) {
    if (GenTLTraceOn(cTraceEvents, 1))
        GenTLTrace(format, CDeviceGEV::GxStatus2Msg(status).c_str(), static_cast<unsigned>(status));
}

using PlatformHelper::LoadBigEndian16;

}  // namespace

CCameraEventStreamGEV::CCameraEventStreamGEV()
    : m_pMessageListener(nullptr), m_pControlChannel(nullptr), m_lowLevelOutputQueueFilled(CreateWaitObject(0)) {}

CCameraEventStreamGEV::~CCameraEventStreamGEV() {
    Destroy();
    Guard lock(m_lock);
    if (m_lowLevelOutputQueueFilled) CloseWaitObject(m_lowLevelOutputQueueFilled);
    m_lowLevelOutputQueueFilled = nullptr;
    m_psNewCameraEventEvent.reset();
}

GC_ERROR CCameraEventStreamGEV::StoreTransportError(GXSTATUS status) {
    char text[64];
    std::snprintf(text, sizeof(text), "Error 0x%x: ", static_cast<unsigned>(status));
    const std::string message = text + CDeviceGEV::GxStatus2Msg(status);
    if (GenTLTraceOn(cTraceErrors, 1)) GenTLTrace("%s", message.c_str());
    SetLastError(GC_ERR_ERROR, message.c_str());
    return cLastErrorAlreadySet;
}

GC_ERROR CCameraEventStreamGEV::Initialize(Gx::ControlChannel* pControlChannel, const sockaddr* pCameraAddr,
                                           const sockaddr* pInterfaceAddr) {
    Guard lock(m_lock);
    if (!m_lowLevelOutputQueueFilled) return GC_ERR_ERROR;
    AttachControlChannel(pControlChannel);
    Gx::MessageListener* listener = nullptr;
    const GXSTATUS status = Gx::MessageListener::Create(pCameraAddr, pInterfaceAddr, &listener);
    if (IsError(status)) {
        TraceStatus("Failed to open event grabber: %s (0x%08X)", status);
        return StoreTransportError(status);
    }
    m_pMessageListener = listener;
    return GC_ERR_SUCCESS;
}

void CCameraEventStreamGEV::Destroy() {
    Guard lock(m_lock);
    if (m_psNewCameraEventEvent) {
        Close();
        m_psNewCameraEventEvent->Destroy();
        m_psNewCameraEventEvent.reset();
    }
    if (m_pMessageListener) m_pMessageListener->Destroy();
    m_pMessageListener = nullptr;
    DetachControlChannel();
}

void CCameraEventStreamGEV::AttachControlChannel(Gx::ControlChannel* pControlChannel) {
    Guard lock(m_lock);
    if (m_pControlChannel && m_pControlChannel != pControlChannel)
        throw std::logic_error("CCameraEventStreamGEV: a control channel is already attached");
    m_pControlChannel = pControlChannel;
}

void CCameraEventStreamGEV::DetachControlChannel() {
    Guard lock(m_lock);
    m_pControlChannel = nullptr;
}

bool CCameraEventStreamGEV::IsRegistered() {
    Guard lock(m_lock);
    return static_cast<bool>(m_psNewCameraEventEvent);
}

GXSTATUS CCameraEventStreamGEV::Open() {
    if (!m_pMessageListener || !m_pControlChannel) return GX_E_UNINITIALIZED;
    GXSTATUS status = m_pMessageListener->AllocResources(cMessageBufferCount);
    if (IsError(status)) {
        TraceStatus("Failed to allocate resources at message listener: %s (0x%08X)", status);
        return status;
    }
    ResetWaitObject(m_lowLevelOutputQueueFilled);
    status = m_pMessageListener->RegisterWaitObject(m_lowLevelOutputQueueFilled);
    if (IsError(status)) {
        m_pMessageListener->FreeResources();
        return status;
    }
    sockaddr address{};
    status = m_pMessageListener->GetAddress(&address);
    if (IsError(status)) {
        TraceStatus("Failed to retrieve address from message listener: %s (0x%08X)", status);
        m_pMessageListener->RegisterWaitObject(nullptr);
        m_pMessageListener->FreeResources();
        return status;
    }
    status = m_pControlChannel->OpenMessageChannel(&address, cMessageTimeout_ms, cMessageRetryCount);
    if (IsError(status)) {
        TraceStatus("Failed to open message channel at camera: %s (0x%08X)", status);
        m_pMessageListener->RegisterWaitObject(nullptr);
        m_pMessageListener->FreeResources();
        return status;
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CCameraEventStreamGEV::Close() {
    GXSTATUS closeStatus = GX_STATUS_SUCCESS;
    GXSTATUS freeStatus = GX_STATUS_SUCCESS;
    GXSTATUS unregisterStatus = GX_STATUS_SUCCESS;
    if (m_pControlChannel) closeStatus = m_pControlChannel->CloseMessageChannel();
    if (m_pMessageListener) {
        unregisterStatus = m_pMessageListener->RegisterWaitObject(nullptr);
        freeStatus = m_pMessageListener->FreeResources();
    }
    // No message waits any more, whatever failed above.
    ResetWaitObject(m_lowLevelOutputQueueFilled);
    if (IsError(closeStatus)) {
        TraceStatus("Failed to close message channel: %s (0x%08X)", closeStatus);
        return closeStatus;
    }
    if (IsError(freeStatus)) {
        TraceStatus("Failed to free resources at message listener: %s (0x%08X)", freeStatus);
        return freeStatus;
    }
    if (IsError(unregisterStatus)) {
        TraceStatus("Failed to unregister wait object: %s (0x%08X)", unregisterStatus);
        return unregisterStatus;
    }
    return GX_STATUS_SUCCESS;
}

GC_ERROR CCameraEventStreamGEV::Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    Guard lock(m_lock);
    if (iEventID != EVENT_REMOTE_DEVICE) return GC_ERR_NOT_IMPLEMENTED;
    if (!phEvent) return GC_ERR_INVALID_PARAMETER;
    if (m_psNewCameraEventEvent) return GC_ERR_RESOURCE_IN_USE;
    if (!m_pMessageListener || !m_pControlChannel) return GC_ERR_NOT_INITIALIZED;
    const GXSTATUS status = Open();
    if (IsError(status)) return StoreTransportError(status);
    boost::shared_ptr<CEventFeatureDevEvent> event(new CEventFeatureDevEvent());
    const GC_ERROR rc =
        event->Initialize(boost::weak_ptr<ICameraEventStream>(shared_from_this()), &m_lowLevelOutputQueueFilled, 1);
    if (rc != GC_ERR_SUCCESS) {
        Close();
        return rc;
    }
    EnterEventHandle(event, phEvent);
    m_psNewCameraEventEvent = event;
    return GC_ERR_SUCCESS;
}

GC_ERROR CCameraEventStreamGEV::Unregister(EVENT_TYPE iEventID) {
    Guard lock(m_lock);
    if (iEventID != EVENT_REMOTE_DEVICE) return GC_ERR_NOT_IMPLEMENTED;
    if (!m_psNewCameraEventEvent) return GC_ERR_NOT_INITIALIZED;
    Close();
    m_psNewCameraEventEvent->Destroy();
    m_psNewCameraEventEvent.reset();
    return GC_ERR_SUCCESS;
}

GC_ERROR CCameraEventStreamGEV::GetDeviceEvent(void* pBuffer, size_t* piSize) {
    Guard lock(m_lock);
    if (!m_pControlChannel || !m_pMessageListener) return GC_ERR_NOT_INITIALIZED;
    if (!pBuffer || !piSize) return GC_ERR_INVALID_PARAMETER;
    size_t length = 0;
    const GXSTATUS status = m_pMessageListener->GetNextMessage(pBuffer, *piSize, &length);
    if (status == GX_STATUS_SUCCESS) {
        *piSize = length;
        return GC_ERR_SUCCESS;
    }
    // The wait object woke the consumer but the message is gone (flushed meanwhile).
    if (status == GX_STATUS_FALSE) return GC_ERR_NO_DATA;
    if (status == GX_E_BUFFER_TOO_SMALL) return GC_ERR_BUFFER_TOO_SMALL;
    if (IsError(status)) return StoreTransportError(status);
    return GC_ERR_NO_DATA;
}

GC_ERROR CCameraEventStreamGEV::FlushEvents() {
    Guard lock(m_lock);
    if (!m_pMessageListener) return GC_ERR_SUCCESS;
    std::vector<uint8_t> scratch(cEventSizeMax);
    size_t length = 0;
    while (m_pMessageListener->GetNextMessage(scratch.data(), scratch.size(), &length) == GX_STATUS_SUCCESS) {
    }
    return GC_ERR_SUCCESS;
}

uint32_t CCameraEventStreamGEV::GetEventNumInQueue() {
    Guard lock(m_lock);
    return WaitObjectIsSignalled(m_lowLevelOutputQueueFilled) ? 1u : 0u;
}

uint32_t CCameraEventStreamGEV::GetEventMaxSize(EVENT_INFO_CMD iInfoCmd) {
    switch (iInfoCmd) {
        case EVENT_SIZE_MAX:
            return cEventSizeMax;
        case EVENT_INFO_DATA_SIZE_MAX:
            return cEventInfoDataSizeMax;
        default:
            return 0;
    }
}

uint64_t CCameraEventStreamGEV::GetEventData(EVENT_DATA_INFO_CMD iInfoCmd, const void* pEventData, size_t iDataSize) {
    const uint8_t* message = static_cast<const uint8_t*>(pEventData);
    if (!message || iDataSize < cMinMessageSize || message[0] != 0x42)
        throw std::runtime_error("Unsupported data format");
    const uint16_t command = LoadBigEndian16(message + 2);
    if (command != 0x00C0 && command != 0x00C2) throw std::runtime_error("Unsupported data format");
    switch (iInfoCmd) {
        case EVENT_DATA_NUMID:
            return LoadBigEndian16(message + 10);
        case EVENT_DATA_VALUE:
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(message + 8));
        case EVENT_DATA_CUSTOM_ID:
            return iDataSize - 8;
        default:
            throw std::runtime_error("Unsupported EVENT_DATA type");
    }
}
