#include "DeviceGEV.h"

#include "CameraDevicePortGEV.h"
#include "CameraEventStreamGEV.h"
#include "DeviceInfoGEV.h"
#include "StreamGEV.h"

#include <GenTLProducerBase/DefaultStaticStreamInfo.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include "gxapi/GxStatus.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

const uint32_t cTraceDevice = 0x10;
const GXSTATUS cStatusAccessDenied = 0xE1018006;

void SetProperty(Gx::ControlChannel* channel, uint32_t id, uint32_t value, const char* failure) {
    if (!channel || channel->SetProperty(id, &value, sizeof(value)) != GX_STATUS_SUCCESS)
        throw std::runtime_error(failure);
}

uint32_t GetProperty(Gx::ControlChannel* channel, uint32_t id, const char* failure) {
    uint32_t value = 0;
    size_t length = 0;
    if (!channel || channel->GetProperty(id, &value, sizeof(value), &length) != GX_STATUS_SUCCESS)
        throw std::runtime_error(failure);
    return value;
}

}  // namespace

CDeviceGEV::CDeviceGEV(EnumerationInfoPtr psDeviceInfo, GenTLHandle_t hParent, DEVICE_ACCESS_FLAGS iOpenFlags)
    : CDefaultDevice(psDeviceInfo, hParent, iOpenFlags),
      m_pControlChannel(nullptr),
      m_hCameraDevicePort(nullptr),
      m_StreamGrabberType(StreamGrabber_Socket) {}

CDeviceGEV::~CDeviceGEV() {
    scoped_lock lock(m_lock);
    DestroyInternal();
    m_deviceModuleEvent.reset();
    m_psEventStream.reset();
    m_psCameraDevicePort.reset();
}

std::string CDeviceGEV::GxStatus2Msg(GXSTATUS status) {
    std::vector<GXCHAR> text(1024, '\0');
    size_t required = 0;
    if (Gx::GetStatusMessage(status, text.data(), text.size() - 1, &required) != GX_STATUS_SUCCESS) return "";
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

uint32_t CDeviceGEV::GetDefaultHeartbeatTimeout() {
    const char* text = std::getenv("GEV_HEARTBEAT_TIMEOUT");
    if (!text) return cDefaultHeartbeatTimeout_ms;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return cDefaultHeartbeatTimeout_ms;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    if (*end != '\0' || value <= 0 || value > 0xFFFFFFFFll) return cDefaultHeartbeatTimeout_ms;
    return static_cast<uint32_t>(value);
}

uint32_t CDeviceGEV::PrivilegeFromOpenFlags(DEVICE_ACCESS_FLAGS iOpenFlags) {
    switch (iOpenFlags) {
        case DEVICE_ACCESS_EXCLUSIVE:
            return 3;  // exclusive and control
        case DEVICE_ACCESS_CONTROL:
            return 2;
        default:
            return 0;  // monitoring without privilege
    }
}

CDeviceInfoGEV* CDeviceGEV::GetDeviceInfoGEV() const { return dynamic_cast<CDeviceInfoGEV*>(m_psDeviceInfo.get()); }

void CDeviceGEV::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "Korvel GEV GenTL Device Port", "TLDevice", "DevicePort",
                                            "Korvel", "GEV GenTL Producer", "1.0.0.0", "GEV",
                                            "Korvel GEV GenTL Producer"));
}

GC_ERROR CDeviceGEV::Initialize() {
    scoped_lock lock(m_lock);
    if (m_pControlChannel) throw std::logic_error("CDeviceGEV::Initialize called twice");
    GC_ERROR rc = CDefaultDevice::Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    // The endianness register switches the remote port's mechanism.
    if (CRegisterMap::RegisterEntry* entry =
            m_oRegMap.SearchForRegisterEntry(DEVICE_REG_DEVICE_ENDIANESS, false, nullptr))
        entry->pRegisterSpace = this;
    if (m_nAccessStatus == DEVICE_ACCESS_STATUS_UNKNOWN || m_nAccessStatus == DEVICE_ACCESS_STATUS_NOACCESS)
        return GC_ERR_ACCESS_DENIED;
    CDeviceInfoGEV* info = GetDeviceInfoGEV();
    if (!info) return GC_ERR_NOT_AVAILABLE;

    Gx::ControlChannel* channel = nullptr;
    const GXSTATUS status = Gx::ControlChannel::Create(info->GetDeviceAddress(), PrivilegeFromOpenFlags(m_iOpenFlags),
                                                       GetDefaultHeartbeatTimeout(), &channel);
    if (status != GX_STATUS_SUCCESS || !channel) {
        const std::string name = info->GetFullName();
        if (status == cStatusAccessDenied) {
            if (GenTLTraceOn(cTraceDevice, 1))
                GenTLTrace("Failed to open '%s'. The device is controlled by another application. Err: %s (0x%08X)\n",
                           name.c_str(), GxStatus2Msg(status).c_str(), status);
            return GC_ERR_RESOURCE_IN_USE;
        }
        if (GenTLTraceOn(cTraceDevice, 1))
            GenTLTrace(
                "Failed to open '%s'. The device is not reachable or controlled by another application. Err: "
                "%s (0x%08X)",
                name.c_str(), GxStatus2Msg(status).c_str(), status);
        return GC_ERR_NOT_AVAILABLE;
    }
    m_pControlChannel = channel;

    typedef CRegisterMap R;
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_COMMANDDUPLICATIONENABLE, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(DEVICE_REG_DEVICE_STATISTICREADWRITETIMEOUTCOUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.SetReg(DEVICE_REG_DEVICE_COMMANDDUPLICATIONENABLE, 0);
    m_oRegMap.SetReg(DEVICE_REG_DEVICE_ENDIANESS, DeviceEndianessMechanism_Legacy);

    m_psCameraDevicePort = CreateCameraDevicePort();
    rc = m_psCameraDevicePort->Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    m_hCameraDevicePort = HandleMapper::AddPort(m_psCameraDevicePort);

    InitProcessing();

    EnumerationInfoPtr streamInfo = CreateStreamInfo();
    m_streamIndex.AddInfo(streamInfo);
    m_oRegMap.SetReg(DEVICE_REG_STREAM_SELECTOR, 0);
    m_oRegMap.SetReg(DEVICE_REG_STREAM_SELECTORMAX, m_streamIndex.GetMaxIndex());

    m_psEventStream.reset(new CCameraEventStreamGEV());
    rc = m_psEventStream->Initialize(m_pControlChannel, info->GetDeviceAddress(), info->GetInterfaceAddress());
    if (rc != GC_ERR_SUCCESS) return rc;

    m_oRegMap.AddReg64(DEVICE_REG_GEV_DEVICE_MACADDRESS, R::ACCESS_READWRITE,
                       static_cast<uint64_t>(info->GetDeviceMacAddress()), this);
    m_oRegMap.AddReg(DEVICE_REG_GEV_DEVICE_IPADDRESS, R::ACCESS_READWRITE, info->GetDeviceIpAddress(), this);
    m_oRegMap.AddReg(DEVICE_REG_GEV_DEVICE_SUBNETMASK, R::ACCESS_READWRITE, info->GetDeviceSubnet(), this);
    m_oRegMap.AddReg(DEVICE_REG_GEV_DEVICE_GATEWAY, R::ACCESS_READWRITE, info->GetDeviceGateway(), this);
    info->SetControlChannel(m_pControlChannel);
    return GC_ERR_SUCCESS;
}

void CDeviceGEV::Destroy() {
    scoped_lock lock(m_lock);
    DestroyInternal();
}

void CDeviceGEV::UnregisterModuleEvent() {
    if (!m_deviceModuleEvent) return;
    // Clearing the callback waits for a notification in progress; only then may the
    // event it writes to go.
    if (m_pControlChannel && m_pControlChannel->RegisterSurpriseRemovalCallback(nullptr) != GX_STATUS_SUCCESS) return;
    m_deviceModuleEvent->Destroy();
    m_deviceModuleEvent.reset();
}

void CDeviceGEV::DestroyInternal() {
    scoped_lock lock(m_lock);
    m_streamIndex.Clear();
    DeInitProcessing();
    UnregisterModuleEvent();
    if (m_hCameraDevicePort) HandleMapper::RemovePort(m_hCameraDevicePort);
    m_hCameraDevicePort = nullptr;
    if (m_psCameraDevicePort) {
        m_psCameraDevicePort->Destroy();
        m_psCameraDevicePort.reset();
    }
    if (m_psEventStream) {
        m_psEventStream->Destroy();
        m_psEventStream.reset();
    }
    // The shared record must not reach for the channel once it is gone.
    if (CDeviceInfoGEV* info = GetDeviceInfoGEV()) {
        if (info->GetControlChannel() == m_pControlChannel) info->DetachControlChannel();
    }
    if (m_pControlChannel) {
        m_pControlChannel->Destroy();
        m_pControlChannel = nullptr;
    }
    if (m_deviceModuleEvent) {
        m_deviceModuleEvent->Destroy();
        m_deviceModuleEvent.reset();
    }
    CDefaultDevice::DestroyInternal();
}

GC_ERROR CDeviceGEV::DevGetPort(PORT_HANDLE* phRemoteDevice) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!phRemoteDevice) return GC_ERR_INVALID_PARAMETER;
    *phRemoteDevice = m_hCameraDevicePort;
    return m_hCameraDevicePort ? GC_ERR_SUCCESS : GC_ERR_NOT_IMPLEMENTED;
}

GC_ERROR CDeviceGEV::Register(EVENT_TYPE iEventID, EVENT_HANDLE* phEvent) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (!phEvent) return GC_ERR_INVALID_PARAMETER;
    if (iEventID == EVENT_MODULE) {
        if (m_deviceModuleEvent) return GC_ERR_RESOURCE_IN_USE;
        boost::shared_ptr<CNodemapDeliveredEvent> event(new CNodemapDeliveredEvent(cModuleEventPayloadSize));
        const GC_ERROR rc = event->Initialize();
        if (rc != GC_ERR_SUCCESS) return rc;
        // Set before the callback can run: the notification reads it without the lock.
        m_deviceModuleEvent = event;
        if (!m_pControlChannel || m_pControlChannel->RegisterSurpriseRemovalCallback(this) != GX_STATUS_SUCCESS) {
            m_deviceModuleEvent.reset();
            event->Destroy();
            return GC_ERR_NOT_AVAILABLE;
        }
        EnterEventHandle(event, phEvent);
        return GC_ERR_SUCCESS;
    }
    if (!m_psEventStream) return GC_ERR_NOT_IMPLEMENTED;
    // Pointing the camera's message channel at us needs write access: a refused write
    // would cost a monitoring device its channel.
    if (iEventID == EVENT_REMOTE_DEVICE && m_nAccessStatus != DEVICE_ACCESS_STATUS_READWRITE &&
        m_nAccessStatus != DEVICE_ACCESS_STATUS_OPEN_READWRITE)
        return GC_ERR_ACCESS_DENIED;
    return m_psEventStream->Register(iEventID, phEvent);
}

GC_ERROR CDeviceGEV::Unregister(EVENT_TYPE iEventID) {
    scoped_lock lock(m_lock);
    if (!m_initialized) return GC_ERR_NOT_INITIALIZED;
    if (iEventID == EVENT_MODULE) {
        if (!m_deviceModuleEvent) return GC_ERR_INVALID_PARAMETER;
        if (m_pControlChannel && m_pControlChannel->RegisterSurpriseRemovalCallback(nullptr) != GX_STATUS_SUCCESS)
            return GC_ERR_NOT_AVAILABLE;
        m_deviceModuleEvent->Destroy();
        m_deviceModuleEvent.reset();
        return GC_ERR_SUCCESS;
    }
    if (!m_psEventStream) return GC_ERR_NOT_IMPLEMENTED;
    return m_psEventStream->Unregister(iEventID);
}

GC_ERROR CDeviceGEV::GetTimestampFrequencyInfo(INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    scoped_lock lock(m_lock);
    CDeviceInfoGEV* info = GetDeviceInfoGEV();
    if (!m_pControlChannel || !info) {
        if (piType != nullptr) *piType = INFO_DATATYPE_UINT64;
        return GC_ERR_NOT_AVAILABLE;
    }
    return info->GetInfo(DEVICE_INFO_TIMESTAMP_FREQUENCY, piType, pBuffer, piSize);
}

void CDeviceGEV::OnSurpriseRemoval() {
    // No module lock here: unregistering holds it while it waits for this call to end.
    const boost::shared_ptr<CNodemapDeliveredEvent> event = m_deviceModuleEvent;
    if (!event) return;
    if (!CheckIfNeedToFireEventAndResetOnceSetting(DefaultEventSelectorIndex_DeviceLost)) return;
    const int32_t payload = 1;
    try {
        event->AddDataToQueue(static_cast<int32_t>(CNodemapDeliveredEvent::EventSelectorDeviceLostValue), &payload,
                              sizeof(payload));
    } catch (...) {
        // Out of memory on the transport's thread: the record is lost, the process is not.
        if (GenTLTraceOn(cTraceDevice, 1)) GenTLTrace("Device-lost record could not be queued.");
    }
}

void CDeviceGEV::SetEndianessMechanism(uint32_t value) {
    if (value != DeviceEndianessMechanism_Legacy && value != DeviceEndianessMechanism_Standard) return;
    if (CCameraDevicePortGEV* port = dynamic_cast<CCameraDevicePortGEV*>(m_psCameraDevicePort.get()))
        port->UseStandardEndianessMechanism(value == DeviceEndianessMechanism_Standard);
}

bool CDeviceGEV::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (CDefaultDevice::RegisterSpaceWrite(iAddress, pData, iSize)) return true;
    switch (iAddress) {
        case DEVICE_REG_DEVICE_ENDIANESS:
        case DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT:
        case DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT:
        case DEVICE_REG_DEVICE_COMMANDDUPLICATIONENABLE:
            break;
        default:
            return false;
    }
    if (!pData) throw std::invalid_argument("pUiRegisterData is not valid.");
    if (iSize < 4) throw std::invalid_argument("uiRegisterDataSize is to small");
    uint32_t value = 0;
    std::memcpy(&value, pData, sizeof(value));
    switch (iAddress) {
        case DEVICE_REG_DEVICE_ENDIANESS:
            SetEndianessMechanism(value);
            return true;
        case DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT:
            if (value < cMinLinkCommandTimeout_ms || value > cMaxLinkCommandTimeout_ms)
                throw std::runtime_error("Link command timeout out of range (5 to 3600000 ms)");
            SetProperty(m_pControlChannel, Gx::ControlChannel::ReadRegTimeout, value, "Could not set ReadRegTimeout");
            SetProperty(m_pControlChannel, Gx::ControlChannel::ReadMemTimeout, value, "Could not set ReadMemTimeout");
            SetProperty(m_pControlChannel, Gx::ControlChannel::WriteRegTimeout, value, "Could not set WriteRegTimeout");
            SetProperty(m_pControlChannel, Gx::ControlChannel::WriteMemTimeout, value, "Could not set WriteMemTimeout");
            return true;
        case DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT:
            if (value > cMaxLinkCommandRetryCount)
                throw std::runtime_error("Link command retry count out of range (0 to 20)");
            SetProperty(m_pControlChannel, Gx::ControlChannel::MaxRetryCountRead, value,
                        "Could not set MaxRetryCountRead");
            SetProperty(m_pControlChannel, Gx::ControlChannel::MaxRetryCountWrite, value,
                        "Could not set MaxRetryCountWrite");
            return true;
        default:  // command duplication
            if (!m_pControlChannel || m_pControlChannel->EnableCommandDuplication(value != 0) != GX_STATUS_SUCCESS)
                throw std::runtime_error("Could not EnableCommandDuplication");
            return true;
    }
}

bool CDeviceGEV::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (CDefaultDevice::RegisterSpaceRead(iAddress, pData, iSize)) return true;
    switch (iAddress) {
        case DEVICE_REG_DEVICE_LINKCOMMANDTIMEOUT:
            RegisterSpaceHelper::SetValue32(
                GetProperty(m_pControlChannel, Gx::ControlChannel::ReadRegTimeout, "Could not get ReadRegTimeout"),
                pData, iSize);
            return true;
        case DEVICE_REG_DEVICE_LINKCOMMANDRETRYCOUNT:
            RegisterSpaceHelper::SetValue32(GetProperty(m_pControlChannel, Gx::ControlChannel::MaxRetryCountRead,
                                                        "Could not get MaxRetryCountRead"),
                                            pData, iSize);
            return true;
        case DEVICE_REG_DEVICE_STATISTICREADWRITETIMEOUTCOUNT:
            RegisterSpaceHelper::SetValue32(
                GetProperty(m_pControlChannel, Gx::ControlChannel::StatisticReadWriteTimeoutCount,
                            "Could not get StatisticReadWriteTimeoutCount"),
                pData, iSize);
            return true;
        default:
            return false;
    }
}

EnumerationInfoPtr CDeviceGEV::CreateStreamInfo() {
    return EnumerationInfoPtr(new CDefaultStaticStreamInfo("Stream0", "GEV", 0));
}

boost::shared_ptr<CDefaultPort<IPort>> CDeviceGEV::CreateCameraDevicePort() {
    return boost::shared_ptr<CDefaultPort<IPort>>(
        new CCameraDevicePortGEV(m_pControlChannel, m_psDeviceInfo, m_nAccessStatus));
}

StreamPtrT CDeviceGEV::CreateStreamGEV(size_t index, CDeviceInfoGEV* pDeviceInfo) {
    if (index >= m_streamIndex.GetModuleCount()) throw std::out_of_range("CDeviceGEV: no such data stream");
    return StreamPtrT(new CStreamGEV(m_streamIndex.GetEnumerationInfoPtr(index), m_hThis, pDeviceInfo,
                                     static_cast<uint16_t>(index), m_pControlChannel, m_psCameraDevicePort.get(),
                                     m_nAccessStatus));
}

GC_ERROR CDeviceGEV::CreateStream(uint32_t index, DS_HANDLE* phDataStream) {
    scoped_lock lock(m_lock);
    CDeviceInfoGEV* info = GetDeviceInfoGEV();
    if (!info) return GC_ERR_NOT_AVAILABLE;
    StreamPtrT stream = CreateStreamGEV(index, info);
    if (!stream) return GC_ERR_NOT_IMPLEMENTED;
    const GC_ERROR rc = stream->Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;
    const GenTLHandle_t h = HandleMapper::AddStream(stream);
    stream->SetGenTLModuleHandle(h);
    m_streamIndex.AddModule(index, stream);
    if (phDataStream) *phDataStream = h;
    return GC_ERR_SUCCESS;
}
