#include "StreamGEV.h"

#include "DeviceGEV.h"
#include "DeviceInfoGEV.h"

#include <GenTLProducerBase/DefaultPortInfo.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include "gxapi/GxStatus.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const uint32_t cTraceStream = 0x20;
const uint32_t cTraceQueues = 0x40;

// Bootstrap registers of the camera.
const uint32_t cRegVersion = 0x0000;
const uint32_t cRegGvspCapability = 0x092C;
const uint32_t cRegTimestampFrequencyHigh = 0x093C;
const uint32_t cRegTimestampFrequencyLow = 0x0940;
const uint32_t cRegGvspConfiguration = 0x0960;
const uint32_t cRegStreamChannelPort = 0x0D00;
const uint32_t cRegStreamChannelPacketSize = 0x0D04;
const uint32_t cRegStreamChannelDestination = 0x0D18;
const uint32_t cBit30 = 1u << 30;  // legacy 16-bit block id supported / 64-bit block id enabled

const uint32_t cAutoMinimumBufferSize = 1;
const uint32_t cAutoBufferCount = 100;

bool IsFailure(GXSTATUS status) { return (status & 0xC0000000u) == 0xC0000000u; }

bool IsMulticast(uint32_t addressNetworkOrder) {
    const uint32_t a = ntohl(addressNetworkOrder);
    return a >= 0xE0000000u && a <= 0xEFFFFFFFu;
}

std::string Dotted(uint32_t addressNetworkOrder) {
    in_addr a;
    a.s_addr = addressNetworkOrder;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

sockaddr_in Ipv4(uint32_t addressNetworkOrder, uint16_t portHostOrder) {
    sockaddr_in s;
    std::memset(&s, 0, sizeof(s));
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = addressNetworkOrder;
    s.sin_port = htons(portHostOrder);
    return s;
}

sockaddr CopyAddress(const sockaddr* source) {
    sockaddr a;
    std::memset(&a, 0, sizeof(a));
    if (source && source->sa_family == AF_INET) std::memcpy(&a, source, sizeof(sockaddr_in));
    return a;
}

const sockaddr_in& AsIpv4(const sockaddr& a) { return reinterpret_cast<const sockaddr_in&>(a); }

}  // namespace

CStreamGEV::CStreamGEV(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent, CDeviceInfoGEV* pDeviceInfo,
                       uint16_t streamChannelIndex, Gx::ControlChannel* pControlChannel,
                       CDefaultPort<IPort>* pCameraDevicePort, const DEVICE_ACCESS_STATUS_LIST& accessMode)
    : CDefaultStream(staticStreamInfo, hParent),
      m_pStreamGrabber(nullptr),
      m_pCameraDevicePort(pCameraDevicePort),
      m_pControlChannel(pControlChannel),
      m_streamChannelIndex(streamChannelIndex),
      m_lowLevelOutputQueueFilled(CreateWaitObject(0)),
      m_interfaceAddressDoNotUse(CopyAddress(pDeviceInfo ? pDeviceInfo->GetInterfaceAddress() : nullptr)),
      m_interfaceAddress(m_interfaceAddressDoNotUse),
      m_deviceAddressDoNotUse(CopyAddress(pDeviceInfo ? pDeviceInfo->GetDeviceAddress() : nullptr)),
      m_deviceAddress(m_deviceAddressDoNotUse),
      m_deviceSubNetMask(pDeviceInfo ? pDeviceInfo->GetDeviceSubnet() : 0),
      m_currentTransmissionType(accessMode == DEVICE_ACCESS_STATUS_READWRITE ? TransmissionType_Unicast
                                                                             : TransmissionType_UseCameraConfig),
      m_eGrabberType(Gx::StreamGrabber::Socket),
      m_pStreamParamHelper(nullptr),
      m_bIsSocketDriverAvailable(false),
      m_bIsPerformanceDriverAvailable(false),
      m_bIsFilterDriverAvailable(false),
      m_isPrepared(false),
      m_receiveWindowsSize(cDefaultReceiveWindowSize),
      m_accessModeDevice(accessMode),
      m_preparedPacketSize(0),
      m_preparedNumBuffers(0),
      m_preparedBufferSize(0),
      m_openedCameraChannel(false),
      m_timestampFrequency(0),
      m_socketBufferSizeMax_kB(cSocketBufferSizeUnreadable_kB) {
    const uint32_t device = AsIpv4(m_deviceAddress).sin_addr.s_addr;
    m_destinationAddrRegs[TransmissionType_UseCameraConfig] = Ipv4(htonl(INADDR_ANY), 0);
    m_destinationAddrRegs[TransmissionType_Unicast] = Ipv4(AsIpv4(m_interfaceAddress).sin_addr.s_addr, 0);
    m_destinationAddrRegs[TransmissionType_Multicast] = Ipv4(htonl(0xEF000001u), 49152);
    m_destinationAddrRegs[TransmissionType_LimitedBroadcast] = Ipv4(htonl(INADDR_BROADCAST), 49153);
    m_destinationAddrRegs[TransmissionType_SubnetDirectedBroadcast] =
        Ipv4(device | htonl(~m_deviceSubNetMask), 49154);
    if (GenTLTraceOn(cTraceStream, 3))
        GenTLTrace("Destination %s:%d", Dotted(device).c_str(), int(ntohs(AsIpv4(m_deviceAddress).sin_port)));
}

CStreamGEV::~CStreamGEV() {
    scoped_lock lock(m_lock);
    DestroyGEV();
}

void CStreamGEV::DestroyGEV() {
    scoped_lock lock(m_lock);
    LowLevelFinishGrab();
    CDefaultStream::DestroyInternal();
    GXDestroy();
    if (m_lowLevelOutputQueueFilled) {
        CloseWaitObject(m_lowLevelOutputQueueFilled);
        m_lowLevelOutputQueueFilled = nullptr;
    }
}

void CStreamGEV::Destroy() {
    scoped_lock lock(m_lock);
    DestroyGEV();
}

void CStreamGEV::SetPortInfo() {
    scoped_lock lock(m_lock);
    m_psPortInfo.reset(new CDefaultPortInfo(Endianess_Little, "Korvel GEV GenTL Stream Port", "TLDataStream",
                                            "StreamPort", "Korvel", "GEV GenTL Producer", "1.0.0.0", "GEV",
                                            "Korvel GEV GenTL Producer"));
}

QueueableStreamBufferPtrT CStreamGEV::CreateBuffer(size_t contextIndex) {
    return QueueableStreamBufferPtrT(new CStreamBufferGEV(contextIndex, m_hThis));
}

GC_ERROR CStreamGEV::ReportGxError(GXSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof(code), "%x", status);
    const std::string text = std::string("Error 0x") + code + ": " + CDeviceGEV::GxStatus2Msg(status);
    if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("%s", text.c_str());
    SetLastError(GC_ERR_ERROR, text.c_str());
    return cLastErrorAlreadySet;
}

uint32_t CStreamGEV::DetermineSocketBufferSizeMaxValue(const char* path) {
    std::ifstream file(path ? path : "");
    if (!file) return cSocketBufferSizeUnreadable_kB;
    std::string line;
    std::getline(file, line);
    const char* text = line.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    while (end && (*end == ' ' || *end == '\t' || *end == '\r')) ++end;
    // A line that is not a plain byte count tells nothing about the limit.
    if (end == text || *end != '\0' || errno == ERANGE || value < 0 || value > 0x7FFFFFFFL)
        return cSocketBufferSizeUnreadable_kB;
    return static_cast<uint32_t>(value / 1024);
}

GC_ERROR CStreamGEV::Initialize() {
    scoped_lock lock(m_lock);
    const Gx::StreamGrabber::Types probe[] = {Gx::StreamGrabber::Socket, Gx::StreamGrabber::NdisImAccelerator,
                                              Gx::StreamGrabber::Intel8254xAccelerator};
    for (Gx::StreamGrabber::Types type : probe) {
        if (Gx::StreamGrabber::IsTypeAvailable(type, &m_deviceAddress, &m_interfaceAddress) != GX_STATUS_SUCCESS)
            continue;
        if (type == Gx::StreamGrabber::Socket) m_bIsSocketDriverAvailable = true;
        if (type == Gx::StreamGrabber::NdisImAccelerator) m_bIsFilterDriverAvailable = true;
        if (type == Gx::StreamGrabber::Intel8254xAccelerator) m_bIsPerformanceDriverAvailable = true;
        m_eGrabberType = type;
    }
    // Every wait for completed buffers needs the output wait object.
    if (!m_lowLevelOutputQueueFilled) m_lowLevelOutputQueueFilled = CreateWaitObject(0);
    if (!m_lowLevelOutputQueueFilled) {
        SetLastError(GC_ERR_ERROR, "Cannot create the stream's wait object.");
        return cLastErrorAlreadySet;
    }
    GC_ERROR rc = CDefaultStream::Initialize();
    if (rc != GC_ERR_SUCCESS) return rc;

    if (m_currentTransmissionType == TransmissionType_UseCameraConfig) ReadCameraDestination();
    m_socketBufferSizeMax_kB = DetermineSocketBufferSizeMaxValue();
    const sockaddr_in& destination = m_destinationAddrRegs[m_currentTransmissionType];
    typedef CRegisterMap R;
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_TOTAL_BUFFER_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_FAILED_BUFFER_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_BUFFER_UNDERRUN_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_TOTAL_PACKET_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_FAILED_PACKET_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_RESEND_REQUEST_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg64(STREAM_REG_STATISTIC_RESEND_PACKET_COUNT, R::ACCESS_READ, 0, this);
    m_oRegMap.AddReg(STREAM_REG_TYPE, R::ACCESS_READWRITE, 2, this);
    m_oRegMap.AddReg(STREAM_REG_TYPE_IS_WINDOWS_FILTER_DRIVER_AVAILABLE, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(STREAM_REG_TYPE_IS_WINDOWS_INTEL_PERFORMANCE_DRIVER_AVAILABLE, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(STREAM_REG_TYPE_IS_SOCKET_DRIVER_AVAILABLE, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(STREAM_REG_SOCKETBUFFERSIZE, R::ACCESS_READWRITE,
                     std::min(m_socketBufferSizeMax_kB, cSocketBufferSizeCap_kB), this);
    m_oRegMap.AddReg(STREAM_REG_SOCKETBUFFERSIZE_MAX, R::ACCESS_READWRITE, m_socketBufferSizeMax_kB, this);
    m_oRegMap.AddReg(STREAM_REG_ENABLERESEND, R::ACCESS_READWRITE, 1, this);
    m_oRegMap.AddReg(STREAM_REG_FRAMERETENTION, R::ACCESS_READWRITE, 200, this);
    m_oRegMap.AddReg(STREAM_REG_PACKETTIMEOUT, R::ACCESS_READWRITE, 40, this);
    m_oRegMap.AddReg(STREAM_REG_RECEIVEWINDOWSIZE, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(STREAM_REG_RESENDREQUESTTHRESHOLD, R::ACCESS_READWRITE, 5, this);
    m_oRegMap.AddReg(STREAM_REG_RESENDREQUESTBATCHING, R::ACCESS_READWRITE, 10, this);
    m_oRegMap.AddReg(STREAM_REG_RESENDTIMEOUT, R::ACCESS_READWRITE, 2, this);
    m_oRegMap.AddReg(STREAM_REG_RESENDREQUESTRESPONSETIMEOUT, R::ACCESS_READWRITE, 2, this);
    m_oRegMap.AddReg(STREAM_REG_MAXIMUMNUMBERRESENDREQUESTS, R::ACCESS_READWRITE, 25, this);
    m_oRegMap.AddReg(STREAM_REG_STATUS_IS_PREPARED, R::ACCESS_READ, m_isPrepared ? 1 : 0, this);
    const uint32_t accessMode = m_accessModeDevice == DEVICE_ACCESS_STATUS_READONLY    ? 1
                                : m_accessModeDevice == DEVICE_ACCESS_STATUS_READWRITE ? 2
                                                                                       : 0;
    m_oRegMap.AddReg(STREAM_REG_ACCESSMODE, R::ACCESS_READ, accessMode, nullptr);
    m_oRegMap.AddRegs(STREAM_REG_DESTINATIONADDR, R::ACCESS_READWRITE, Dotted(destination.sin_addr.s_addr).c_str(),
                      cDestinationAddrSize, this);
    m_oRegMap.AddReg(STREAM_REG_DESTINATIONPORT, R::ACCESS_READWRITE, ntohs(destination.sin_port), this);
    m_oRegMap.AddReg(STREAM_REG_TRANSMISSIONTYPE, R::ACCESS_READWRITE, 0, this);
    m_oRegMap.AddReg(STREAM_REG_DESTINATIONPORT_USED, R::ACCESS_READWRITE, 0, nullptr);
    return GXCreate(m_eGrabberType);
}

GXSTATUS CStreamGEV::CreateStreamGrabber(Gx::StreamGrabber::Types type, const sockaddr* pDeviceAddress,
                                         const sockaddr* pInterfaceAddress, const sockaddr* pMulticastAddress,
                                         Gx::StreamGrabber** ppGrabber) {
    return Gx::StreamGrabber::Create(type, m_streamChannelIndex, pDeviceAddress, pInterfaceAddress,
                                     pMulticastAddress, ppGrabber);
}

GC_ERROR CStreamGEV::GXCreate(Gx::StreamGrabber::Types type) {
    scoped_lock lock(m_lock);
    if (m_isPrepared) {
        SetLastError(GC_ERR_BUSY, "The stream grabber cannot be replaced while the stream is prepared.");
        return cLastErrorAlreadySet;
    }
    const sockaddr_in& destination = m_destinationAddrRegs[m_currentTransmissionType];
    sockaddr_in local = AsIpv4(m_interfaceAddress);
    local.sin_family = AF_INET;
    local.sin_port = destination.sin_port;
    const bool multicast = IsMulticast(destination.sin_addr.s_addr);
    const sockaddr_in group = Ipv4(destination.sin_addr.s_addr, 0);

    // The new grabber replaces the old one only once it exists: a failed re-creation keeps
    // the stream working with the grabber it had.
    Gx::StreamGrabber* grabber = nullptr;
    GXSTATUS status = CreateStreamGrabber(type, &m_deviceAddress, reinterpret_cast<const sockaddr*>(&local),
                                          multicast ? reinterpret_cast<const sockaddr*>(&group) : nullptr, &grabber);
    if (status != GX_STATUS_SUCCESS || !grabber) return ReportGxError(status ? status : GX_E_NO_STREAM_GRABBER);
    Gx::StreamParamHelper* helper = nullptr;
    status = Gx::StreamParamHelper::Create(grabber, &helper);
    if (status != GX_STATUS_SUCCESS || !helper) {
        grabber->Destroy();
        return ReportGxError(status ? status : GX_E_NO_RESOURCES);
    }
    GXDestroy();
    m_pStreamGrabber = grabber;
    m_pStreamParamHelper = helper;
    m_eGrabberType = type;
    return GC_ERR_SUCCESS;
}

void CStreamGEV::GXDestroy() {
    scoped_lock lock(m_lock);
    if (m_pStreamParamHelper) m_pStreamParamHelper->Destroy();
    m_pStreamParamHelper = nullptr;
    if (m_pStreamGrabber) m_pStreamGrabber->Destroy();
    m_pStreamGrabber = nullptr;
}

void CStreamGEV::SetGrabberProperty(Gx::StreamParamHelper::EStreamPropertyItem item, uint32_t value,
                                    const char* failure) {
    if (!m_pStreamParamHelper || m_pStreamParamHelper->SetStreamProperty(item, value) != GX_STATUS_SUCCESS)
        throw std::runtime_error(failure);
}

uint64_t CStreamGEV::GrabberStatistic(Gx::StreamParamHelper::EStreamPropertyItem item, const char* failure) {
    uint64_t value = 0;
    if (!m_pStreamParamHelper || m_pStreamParamHelper->GetStreamProperty(item, &value) != GX_STATUS_SUCCESS)
        throw std::runtime_error(failure);
    return value;
}

GXSTATUS CStreamGEV::SetupStreamProperties() {
    if (!m_pStreamGrabber) return GX_E_NO_STREAM_GRABBER;
    Gx::StreamGrabber::Types type = Gx::StreamGrabber::Socket;
    const GXSTATUS status = m_pStreamGrabber->GetType(&type);
    if (status != GX_STATUS_SUCCESS) return status;
    m_eGrabberType = type;
    if (type != Gx::StreamGrabber::Socket) return GX_E_NO_STREAM_GRABBER;
    SetupSocketProperties();
    return GX_STATUS_SUCCESS;
}

void CStreamGEV::SetupSocketProperties() {
    typedef Gx::StreamParamHelper H;
    struct Setting {
        H::EStreamPropertyItem item;
        uint64_t address;
        const char* name;
    };
    const Setting settings[] = {{H::StreamProperty_EnableResend, STREAM_REG_ENABLERESEND, "EnableResend"},
                                {H::StreamProperty_PacketTimeoutMs, STREAM_REG_PACKETTIMEOUT, "PacketTimeout"},
                                {H::StreamProperty_FrameRetentionMs, STREAM_REG_FRAMERETENTION, "FrameRetention"},
                                {H::StreamProperty_SocketBufferSize, STREAM_REG_SOCKETBUFFERSIZE, "SocketBufferSize"}};
    char message[256];
    if (!m_pStreamParamHelper) throw std::runtime_error("No stream grabber property access.");
    for (const Setting& s : settings) {
        uint32_t value = m_oRegMap.GetReg(s.address);
        // A packet timeout of 0 would expire every frame at once.
        if (s.item == H::StreamProperty_PacketTimeoutMs && value == 0) value = 1;
        const GXSTATUS status = m_pStreamParamHelper->SetStreamProperty(s.item, value);
        if (status != GX_STATUS_SUCCESS) {
            std::snprintf(message, sizeof(message), "Failed to set stream grabber property (%s): %s (0x%08X)",
                          s.name, CDeviceGEV::GxStatus2Msg(status).c_str(), status);
            throw std::runtime_error(message);
        }
    }
    const uint32_t requested = m_oRegMap.GetReg(STREAM_REG_SOCKETBUFFERSIZE);
    uint32_t used = 0;
    const GXSTATUS status = m_pStreamParamHelper->GetStreamProperty(H::StreamProperty_SocketBufferSize, &used);
    if (status != GX_STATUS_SUCCESS) {
        std::snprintf(message, sizeof(message),
                      "Failed to read stream grabber property (SocketBufferSize): %s (0x%08X)",
                      CDeviceGEV::GxStatus2Msg(status).c_str(), status);
        throw std::runtime_error(message);
    }
    if (used != requested && GenTLTraceOn(cTraceStream, 2))
        GenTLTrace("Failed to set stream grabber SocketBufferSize to %i kB, Use %i kB", int(requested), int(used));
}

GXSTATUS CStreamGEV::SetupExtendedIdMode(bool enableExtendedId, bool& isExtendedIdEnabled) {
    isExtendedIdEnabled = false;
    if (!m_pControlChannel) return GX_E_NOT_CONNECTED;
    auto fail = [](const char* what, GXSTATUS status) {
        if (GenTLTraceOn(cTraceStream, 1))
            GenTLTrace("%s Error 0x%x: %s", what, status, CDeviceGEV::GxStatus2Msg(status).c_str());
        return status;
    };
    uint32_t address = cRegVersion, value = 0;
    GXSTATUS status = m_pControlChannel->ReadReg(&address, &value, 1);
    if (status != GX_STATUS_SUCCESS) return fail("Failed to read the version register.", status);
    // GigE Vision 1.x cameras know only 16-bit block identifiers and have neither register below.
    if ((value >> 16) < 2) return GX_STATUS_SUCCESS;
    address = cRegGvspCapability;
    status = m_pControlChannel->ReadReg(&address, &value, 1);
    if (status != GX_STATUS_SUCCESS) return fail("Failed to read the GVSP capability register.", status);
    if (!enableExtendedId && !(value & cBit30)) {
        if (GenTLTraceOn(cTraceStream, 3))
            GenTLTrace("Cannot disable extended ID since device doesn't support legacy 16 bit IDs");
        isExtendedIdEnabled = true;
        return GX_STATUS_SUCCESS;
    }
    address = cRegGvspConfiguration;
    status = m_pControlChannel->ReadReg(&address, &value, 1);
    if (status != GX_STATUS_SUCCESS) return fail("Failed to read GVSP Configuration register.", status);
    isExtendedIdEnabled = (value & cBit30) != 0;
    value = enableExtendedId ? (value | cBit30) : (value & ~cBit30);
    status = m_pControlChannel->WriteReg(&address, &value, 1);
    if (status != GX_STATUS_SUCCESS) return fail("Failed to write GVSP Configuration register.", status);
    isExtendedIdEnabled = (value & cBit30) != 0;
    return GX_STATUS_SUCCESS;
}

void CStreamGEV::ReadExtendedIdMode(bool& isExtendedIdEnabled) {
    // Listening on a channel configured by another host: take its block id mode as it is.
    isExtendedIdEnabled = false;
    uint32_t address = cRegVersion, value = 0;
    if (!m_pControlChannel || m_pControlChannel->ReadReg(&address, &value, 1) != GX_STATUS_SUCCESS) return;
    if ((value >> 16) < 2) return;
    address = cRegGvspCapability;
    if (m_pControlChannel->ReadReg(&address, &value, 1) != GX_STATUS_SUCCESS) return;
    // Without legacy 16-bit block ids the camera always sends 64-bit ones.
    if (!(value & cBit30)) {
        isExtendedIdEnabled = true;
        return;
    }
    address = cRegGvspConfiguration;
    if (m_pControlChannel->ReadReg(&address, &value, 1) == GX_STATUS_SUCCESS)
        isExtendedIdEnabled = (value & cBit30) != 0;
}

bool CStreamGEV::ReadPacketSize(uint32_t* pPacketSize, GXSTATUS* pStatus) {
    *pPacketSize = 0;
    uint8_t raw[4] = {0, 0, 0, 0};
    const GXSTATUS status = m_pControlChannel
                                ? m_pControlChannel->ReadMem(StreamChannelRegister(cRegStreamChannelPacketSize), raw, 4)
                                : GXSTATUS(GX_E_NOT_CONNECTED);
    *pStatus = status;
    if (IsFailure(status)) return false;
    if (status == GX_STATUS_SUCCESS) *pPacketSize = (uint32_t(raw[2]) << 8) | raw[3];
    return true;
}

uint64_t CStreamGEV::ReadTimestampFrequency() {
    if (!m_pControlChannel) return 0;
    const uint32_t addresses[2] = {cRegTimestampFrequencyHigh, cRegTimestampFrequencyLow};
    uint32_t values[2] = {0, 0};
    if (m_pControlChannel->ReadReg(addresses, values, 2) != GX_STATUS_SUCCESS) return 0;
    return (uint64_t(values[0]) << 32) | values[1];
}

void CStreamGEV::ReadCameraDestination() {
    const uint32_t addresses[2] = {StreamChannelRegister(cRegStreamChannelPort),
                                   StreamChannelRegister(cRegStreamChannelDestination)};
    uint32_t values[2] = {0, 0};
    if (!m_pControlChannel || m_pControlChannel->ReadReg(addresses, values, 2) != GX_STATUS_SUCCESS)
        values[0] = values[1] = 0;
    m_destinationAddrRegs[TransmissionType_UseCameraConfig] = Ipv4(htonl(values[1]), uint16_t(values[0] & 0xFFFF));
}

sockaddr_in CStreamGEV::CameraDestination(const sockaddr_in& grabberAddress) const {
    if (m_currentTransmissionType == TransmissionType_Unicast) return grabberAddress;
    // Multicast and broadcast: the camera sends to the group or broadcast address, to the
    // port the grabber listens on.
    sockaddr_in destination = m_destinationAddrRegs[m_currentTransmissionType];
    destination.sin_port = grabberAddress.sin_port;
    return destination;
}

GC_ERROR CStreamGEV::GXPrepare(uint32_t maxNumBuffers, size_t maxBufferSize) {
    scoped_lock lock(m_lock);
    if (m_isPrepared) return GC_ERR_SUCCESS;
    if (!m_pStreamGrabber || !m_pStreamParamHelper || !m_pControlChannel) {
        SetLastError(GC_ERR_ERROR, "The stream has no stream grabber.");
        return cLastErrorAlreadySet;
    }
    if (m_currentTransmissionType == TransmissionType_UseCameraConfig) {
        // The controlling host may have set the camera's channel up since the stream opened:
        // listen where the camera sends now.
        const sockaddr_in before = m_destinationAddrRegs[TransmissionType_UseCameraConfig];
        ReadCameraDestination();
        const sockaddr_in& now = m_destinationAddrRegs[TransmissionType_UseCameraConfig];
        if (now.sin_addr.s_addr != before.sin_addr.s_addr || now.sin_port != before.sin_port) {
            const sockaddr_in found = now;
            const GC_ERROR rc = GXCreate(m_eGrabberType);
            if (rc != GC_ERR_SUCCESS) {
                // The grabber kept listens where the table says.
                m_destinationAddrRegs[TransmissionType_UseCameraConfig] = before;
                return rc;
            }
            m_destinationAddrRegs[TransmissionType_UseCameraConfig] = found;
            m_oRegMap.SetTextRegisters({{STREAM_REG_DESTINATIONADDR, Dotted(now.sin_addr.s_addr)}});
            m_oRegMap.SetReg(STREAM_REG_DESTINATIONPORT, ntohs(now.sin_port));
        }
    }
    GXSTATUS status = GX_STATUS_SUCCESS;
    try {
        status = SetupStreamProperties();
    } catch (const std::exception& e) {
        if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("%s", e.what());
        SetLastError(GC_ERR_ERROR, e.what());
        return cLastErrorAlreadySet;
    }
    if (status != GX_STATUS_SUCCESS) return ReportGxError(status);
    status = m_pStreamGrabber->RegisterWaitObject(m_lowLevelOutputQueueFilled);
    if (status != GX_STATUS_SUCCESS) return ReportGxError(status);

    // Every failure from here on gives back what was set up before it.
    auto undo = [this](GXSTATUS failure, bool allocated) {
        if (allocated) m_pStreamGrabber->FreeResources();
        m_pStreamGrabber->RegisterWaitObject(nullptr);
        ResetWaitObject(m_lowLevelOutputQueueFilled);
        return ReportGxError(failure);
    };
    uint32_t packetSize = 0;
    if (!ReadPacketSize(&packetSize, &status)) return undo(status, false);
    bool extendedId = false;
    if (m_currentTransmissionType == TransmissionType_UseCameraConfig)
        ReadExtendedIdMode(extendedId);
    else
        SetupExtendedIdMode(false, extendedId);
    status = m_pStreamGrabber->AllocResources(maxNumBuffers, maxBufferSize, packetSize, m_receiveWindowsSize,
                                              extendedId);
    if (status != GX_STATUS_SUCCESS) return undo(status, false);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    status = m_pStreamGrabber->GetAddress(reinterpret_cast<sockaddr*>(&address));
    if (status != GX_STATUS_SUCCESS) return undo(status, true);
    if (GenTLTraceOn(cTraceStream, 3))
        GenTLTrace("CameraAddr %s:%d", Dotted(address.sin_addr.s_addr).c_str(), int(ntohs(address.sin_port)));
    // With the camera's own configuration the stream only listens: the channel belongs to
    // whoever configured it (a monitoring host must not take it over).
    if (m_currentTransmissionType != TransmissionType_UseCameraConfig) {
        const sockaddr_in destination = CameraDestination(address);
        status = m_pControlChannel->OpenStream(m_streamChannelIndex, reinterpret_cast<const sockaddr*>(&destination));
        if (status != GX_STATUS_SUCCESS) return undo(status, true);
        m_openedCameraChannel = true;
    }
    m_oRegMap.SetReg(STREAM_REG_DESTINATIONPORT_USED, ntohs(address.sin_port));
    m_timestampFrequency = ReadTimestampFrequency();
    m_preparedPacketSize = packetSize;
    m_preparedNumBuffers = maxNumBuffers;
    m_preparedBufferSize = maxBufferSize;
    m_isPrepared = true;
    return GC_ERR_SUCCESS;
}

size_t CStreamGEV::DeduceMaxBufferSize(size_t minimumSize) {
    size_t result = minimumSize;
    for (const QueueableStreamBufferPtrT& record : m_allBufferContexts) {
        size_t size = 0, length = sizeof(size);
        INFO_DATATYPE type = INFO_DATATYPE_UNKNOWN;
        if (record->GetBufferInfo(BUFFER_INFO_SIZE, &type, &size, &length) != GC_ERR_SUCCESS) continue;
        result = std::max(result, size);
    }
    return result;
}

GC_ERROR CStreamGEV::LowLevelPrepareGrab() {
    scoped_lock lock(m_lock);
    const size_t minimumSize = m_AutoBufferProperties ? cAutoMinimumBufferSize : m_MaxBufferSize;
    const uint32_t count = m_AutoBufferProperties ? cAutoBufferCount : m_MaxNumBuffer;
    const size_t maxBufferSize = DeduceMaxBufferSize(minimumSize);
    const uint32_t maxNumBuffers = std::max(static_cast<uint32_t>(m_allBufferContexts.size()), count);
    if (GXPrepared()) {
        // Prepared earlier by a queue: the camera's packet size or the buffers may have
        // changed since, and the reassembly must place payload by the size in force now.
        uint32_t packetSize = 0;
        GXSTATUS status = GX_STATUS_SUCCESS;
        const bool known = ReadPacketSize(&packetSize, &status);
        if ((known && packetSize != m_preparedPacketSize) || maxNumBuffers > m_preparedNumBuffers ||
            maxBufferSize > m_preparedBufferSize) {
            if (GenTLTraceOn(cTraceStream, 3))
                GenTLTrace("Preparing grab again: packet size %u (was %u)", packetSize, m_preparedPacketSize);
            LowLevelFinishGrab();
        }
    }
    const GC_ERROR rc = GXPrepare(maxNumBuffers, maxBufferSize);
    if (rc != GC_ERR_SUCCESS) return rc;
    DumpQueueLevels(nullptr);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::LowLevelQueueBuffer(CQueueableStreamBuffer* pBuffer) {
    scoped_lock lock(m_lock);
    CStreamBufferGEV* buffer = dynamic_cast<CStreamBufferGEV*>(pBuffer);
    // A buffer announced after an implicit prepare may not fit the grabber's pool; before
    // the acquisition starts the grabber can simply be prepared again.
    bool requeue = false;
    if (GXPrepared() && !m_bIsGrabbing && buffer && !buffer->m_pAttachedBuffer &&
        (buffer->m_nSize > m_preparedBufferSize || m_allBufferContexts.size() > m_preparedNumBuffers)) {
        LowLevelFinishGrab();
        requeue = true;
    }
    if (!GXPrepared()) {
        if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Implicit prepare grab(2)");
        const GC_ERROR rc = LowLevelPrepareGrab();
        if (rc != GC_ERR_SUCCESS) return rc;
    }
    // The buffers queued before the new preparation keep their place ahead of this one.
    while (requeue && m_inputQueue.front() && m_inputQueue.front() != pBuffer) {
        CQueueableStreamBuffer* earlier = m_inputQueue.front();
        const GC_ERROR rc = GXQueueBuffer(dynamic_cast<CStreamBufferGEV*>(earlier));
        if (rc != GC_ERR_SUCCESS) return rc;
        m_toBeFilledQueue.move_back(earlier);
    }
    const GC_ERROR rc = GXQueueBuffer(buffer);
    if (rc != GC_ERR_SUCCESS) return rc;
    m_toBeFilledQueue.move_back(pBuffer);
    DumpQueueLevels(nullptr);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::GXQueueBuffer(CStreamBufferGEV* pBuffer) {
    scoped_lock lock(m_lock);
    if (!pBuffer) return GC_ERR_INVALID_BUFFER;
    pBuffer->ResetData();
    pBuffer->SetTimestampFrequency(m_timestampFrequency);
    GXSTATUS status = GX_STATUS_SUCCESS;
    if (pBuffer->m_pAttachedBuffer) {
        status = pBuffer->m_pAttachedBuffer->Queue();
    } else {
        if (!m_isPrepared || !m_pStreamGrabber) {
            SetLastError(GC_ERR_ERROR, "The stream is not prepared for acquisition.");
            return cLastErrorAlreadySet;
        }
        Gx::StreamGrabber::AttachedBuffer* attached = nullptr;
        status = m_pStreamGrabber->AttachBuffer(pBuffer->LeaderArea(), CStreamBufferGEV::cAreaSize,
                                                pBuffer->GetBuffer(), pBuffer->m_nSize, pBuffer->TrailerArea(),
                                                CStreamBufferGEV::cAreaSize, pBuffer, &attached);
        if (status != GX_STATUS_SUCCESS) return ReportGxError(status);
        if (!attached) return GC_ERR_INVALID_BUFFER;
        pBuffer->m_pAttachedBuffer = attached;
        status = attached->Queue();
    }
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

GC_ERROR CStreamGEV::GXRetrieveBuffer(CStreamBufferGEV*& buffer, uint32_t timeoutMs) {
    buffer = nullptr;
    if (!m_isPrepared || !m_pStreamGrabber || !m_lowLevelOutputQueueFilled) return GC_ERR_NO_DATA;
    if (timeoutMs == 0) {
        if (!WaitObjectIsSignalled(m_lowLevelOutputQueueFilled)) return GC_ERR_NO_DATA;
    } else if (timeoutMs == WAIT_OBJECT_INFINITE) {
        while (WaitExWaitObject(m_lowLevelOutputQueueFilled, 0) != 0)
            if (errno != EINTR) return GC_ERR_NO_DATA;
    } else {
        typedef std::chrono::steady_clock Clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return GC_ERR_NO_DATA;
            if (WaitExWaitObjectWithTimeout(m_lowLevelOutputQueueFilled, uint32_t(left), 0) == 0) break;
            if (errno != EINTR) return GC_ERR_NO_DATA;
        }
    }
    void* context = nullptr;
    Gx::StreamGrabber::AcquisitionResult result;
    std::memset(&result, 0, sizeof(result));
    const GXSTATUS status = m_pStreamGrabber->RetrieveBuffer(&context, &result);
    // The object can still be set for a buffer that a flush already handed back.
    if (status == GX_STATUS_FALSE) return GC_ERR_NO_DATA;
    if (status != GX_STATUS_SUCCESS) return ReportGxError(status);
    buffer = static_cast<CStreamBufferGEV*>(context);
    if (!buffer) return GC_ERR_NO_DATA;
    buffer->UpdateResult(result);
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::RetrieveBuffers(Queue destQueue, QueueEnd where) {
    StreamQueue_t& target = GetQueue(destQueue);
    std::vector<CQueueableStreamBuffer*> retrieved;
    GC_ERROR rc = GC_ERR_SUCCESS;
    const size_t expected = m_toBeFilledQueue.size();
    for (size_t attempt = 1; !m_toBeFilledQueue.empty(); ++attempt) {
        if (GenTLTraceOn(cTraceQueues, 5)) GenTLTrace("Retrieving %d / %d", int(attempt), int(expected));
        CStreamBufferGEV* buffer = nullptr;
        rc = GXRetrieveBuffer(buffer, 0);
        if (rc == GC_ERR_NO_DATA) {
            if (GenTLTraceOn(cTraceQueues, 5)) GenTLTrace("No more completed buffers available.");
            rc = GC_ERR_SUCCESS;
            break;
        }
        if (rc != GC_ERR_SUCCESS) break;
        // Out of the to-be-filled queue at once, so the loop ends when the engine has none left.
        m_unqueuedBuffers.move_back(buffer);
        retrieved.push_back(buffer);
    }
    // The retrieved buffers keep their completion order at either end of the target.
    if (where == Back)
        for (CQueueableStreamBuffer* b : retrieved) target.move_back(b);
    else
        for (auto it = retrieved.rbegin(); it != retrieved.rend(); ++it) target.move_front(*it);
    return rc;
}

GC_ERROR CStreamGEV::LowLevelUpdateQueues() {
    scoped_lock lock(m_lock);
    DumpQueueLevels("Queues before LowLevelUpdateQueues");
    if (GXPrepared()) {
        const GC_ERROR rc = RetrieveBuffers(OutputQueue, Back);
        if (rc != GC_ERR_SUCCESS) {
            DumpQueueLevels("Queues after LowLevelUpdateQueues");
            return rc;
        }
    }
    if (GXPrepared()) {
        const size_t count = m_inputQueue.size();
        for (size_t number = 1; m_inputQueue.front(); ++number) {
            if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Queueing %d / %d", int(number), int(count));
            const GC_ERROR rc = LowLevelQueueBuffer(m_inputQueue.front());
            if (rc != GC_ERR_SUCCESS) {
                DumpQueueLevels("Queues after LowLevelUpdateQueues");
                return rc;
            }
        }
    }
    DumpQueueLevels("Queues after LowLevelUpdateQueues");
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::LowLevelFlushToBeFilledQueue(Queue target, QueueEnd end) {
    scoped_lock lock(m_lock);
    if (m_toBeFilledQueue.empty()) return GC_ERR_SUCCESS;
    if (GenTLTraceOn(cTraceQueues, 3)) GenTLTrace("Flushing ToBeFilledQueue...");
    GC_ERROR rc = GXFlushBuffers();
    if (rc != GC_ERR_SUCCESS) return rc;
    if (GenTLTraceOn(cTraceQueues, 3)) GenTLTrace("Expecting %d buffers", int(m_toBeFilledQueue.size()));
    rc = RetrieveBuffers(target, end);
    if (GenTLTraceOn(cTraceQueues, 3)) GenTLTrace("Remaining %d buffers", int(m_toBeFilledQueue.size()));
    if (rc != GC_ERR_SUCCESS) return rc;
    return m_toBeFilledQueue.empty() ? GC_ERR_SUCCESS : GC_ERR_ERROR;
}

GC_ERROR CStreamGEV::GXFlushBuffers() {
    scoped_lock lock(m_lock);
    if (!m_isPrepared || !m_pStreamGrabber) return GC_ERR_SUCCESS;
    const GXSTATUS status = m_pStreamGrabber->Flush();
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

void CStreamGEV::DetachAll() {
    for (const QueueableStreamBufferPtrT& record : m_allBufferContexts) {
        CStreamBufferGEV* buffer = dynamic_cast<CStreamBufferGEV*>(record.get());
        if (!buffer || !buffer->m_pAttachedBuffer) continue;
        buffer->m_pAttachedBuffer->Detach();
        buffer->m_pAttachedBuffer = nullptr;
    }
}

GC_ERROR CStreamGEV::LowLevelFinishGrab() {
    scoped_lock lock(m_lock);
    FlushBuffersToQueue(ToBeFilledQueue, InputQueue, Front);
    GXFinishGrab();
    DetachAll();
    if (m_toBeFilledQueue.empty()) return GC_ERR_SUCCESS;
    // The grabber has let go of every buffer now; none may stay where no one fills it.
    while (!m_toBeFilledQueue.empty()) m_inputQueue.move_front(m_toBeFilledQueue.back());
    return GC_ERR_ERROR;
}

GC_ERROR CStreamGEV::GXFinishGrab() {
    scoped_lock lock(m_lock);
    if (!m_isPrepared) return GC_ERR_SUCCESS;
    GXSTATUS first = GX_STATUS_SUCCESS;
    if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Close Stream");
    if (m_openedCameraChannel && m_pControlChannel) first = m_pControlChannel->CloseStream(m_streamChannelIndex);
    m_openedCameraChannel = false;
    m_isPrepared = false;
    if (m_pStreamGrabber) {
        if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Free Resources");
        const GXSTATUS freed = m_pStreamGrabber->FreeResources();
        if (first == GX_STATUS_SUCCESS) first = freed;
        if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Unregister Grab Event");
        const GXSTATUS unregistered = m_pStreamGrabber->RegisterWaitObject(nullptr);
        if (first == GX_STATUS_SUCCESS) first = unregistered;
    }
    // Buffers that completed but were never retrieved went away with the resources.
    ResetWaitObject(m_lowLevelOutputQueueFilled);
    return first == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(first);
}

GC_ERROR CStreamGEV::LowLevelDeregisterBuffer(CQueueableStreamBuffer* pBuffer) {
    return GXDeregisterBuffer(dynamic_cast<CStreamBufferGEV*>(pBuffer));
}

GC_ERROR CStreamGEV::GXDeregisterBuffer(CStreamBufferGEV* pBuffer) {
    scoped_lock lock(m_lock);
    if (!pBuffer || !pBuffer->m_pAttachedBuffer) return GC_ERR_SUCCESS;
    const GXSTATUS status = pBuffer->m_pAttachedBuffer->Detach();
    pBuffer->m_pAttachedBuffer = nullptr;
    return status == GX_STATUS_SUCCESS ? GC_ERR_SUCCESS : ReportGxError(status);
}

void CStreamGEV::DumpQueueLevels(const char* title) {
    if (!GenTLTraceOn(cTraceQueues, 4)) return;
    if (title) GenTLTrace("%s", title);
    GenTLTrace("unqueued queue: %d input queue: %d to-fill queue: %d ouput queue: %d", int(m_unqueuedBuffers.size()),
               int(m_inputQueue.size()), int(m_toBeFilledQueue.size()), int(m_outputQueue.size()));
}

void CStreamGEV::RefuseWhilePrepared(const char* what) const {
    if (m_isPrepared) throw std::runtime_error(what);
}

GC_ERROR CStreamGEV::ChangeTransmissionType(ETransmissionType type) {
    if (type == TransmissionType_UseCameraConfig) ReadCameraDestination();
    if (type == m_currentTransmissionType) return GC_ERR_SUCCESS;
    const ETransmissionType previous = m_currentTransmissionType;
    m_currentTransmissionType = type;
    const GC_ERROR rc = GXCreate(m_eGrabberType);
    if (rc != GC_ERR_SUCCESS) {
        m_currentTransmissionType = previous;
        return rc;
    }
    const sockaddr_in& d = m_destinationAddrRegs[type];
    m_oRegMap.SetTextRegisters({{STREAM_REG_DESTINATIONADDR, Dotted(d.sin_addr.s_addr)}});
    m_oRegMap.SetReg(STREAM_REG_DESTINATIONPORT, ntohs(d.sin_port));
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::ChangeDestinationIp(uint32_t address) {
    sockaddr_in& group = m_destinationAddrRegs[TransmissionType_Multicast];
    if (m_currentTransmissionType != TransmissionType_Multicast || address == group.sin_addr.s_addr)
        return GC_ERR_SUCCESS;
    if (!IsMulticast(address)) {
        m_oRegMap.SetTextRegisters({{STREAM_REG_DESTINATIONADDR, Dotted(group.sin_addr.s_addr)}});
        throw std::invalid_argument(
            "The valid range of destination address is 224.0.0.0 - 239.255.255.255 in multicast mode.");
    }
    const uint32_t previous = group.sin_addr.s_addr;
    group.sin_addr.s_addr = address;
    const GC_ERROR rc = GXCreate(m_eGrabberType);
    if (rc != GC_ERR_SUCCESS) {
        group.sin_addr.s_addr = previous;
        return rc;
    }
    m_oRegMap.SetTextRegisters({{STREAM_REG_DESTINATIONADDR, Dotted(address)}});
    return GC_ERR_SUCCESS;
}

GC_ERROR CStreamGEV::ChangeDestinationPort(uint32_t port) {
    sockaddr_in& destination = m_destinationAddrRegs[m_currentTransmissionType];
    const uint16_t previous = ntohs(destination.sin_port);
    if (uint16_t(port) == previous) return GC_ERR_SUCCESS;
    destination.sin_port = htons(uint16_t(port));
    const GC_ERROR rc = GXCreate(m_eGrabberType);
    if (rc != GC_ERR_SUCCESS) {
        destination.sin_port = htons(previous);
        return rc;
    }
    m_oRegMap.SetReg(STREAM_REG_DESTINATIONPORT, uint16_t(port));
    return GC_ERR_SUCCESS;
}

bool CStreamGEV::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (iAddress > 0xFFFFFFFFull) throw std::invalid_argument("Stream registers lie below 4 GiB.");
    if (CDefaultStream::RegisterSpaceRead(iAddress, pData, iSize)) return true;
    using RegisterSpaceHelper::SetValue32;
    using RegisterSpaceHelper::SetValue64;
    typedef Gx::StreamParamHelper H;
    switch (iAddress) {
    case STREAM_REG_STATISTIC_TOTAL_BUFFER_COUNT:
        SetValue64(GrabberStatistic(H::StreamProperty_StatisticTotalBufferCount,
                                    "Could not get Gx::StreamParamHelper::StatisticTotalBufferCount"),
                   pData, iSize);
        return true;
    case STREAM_REG_STATISTIC_FAILED_BUFFER_COUNT:
        SetValue64(GrabberStatistic(H::StreamProperty_StatisticFailedBufferCount,
                                    "Could not get Gx::StreamParamHelper::StatisticFailedBufferCount"),
                   pData, iSize);
        return true;
    case STREAM_REG_STATISTIC_BUFFER_UNDERRUN_COUNT:
        m_nNumUnderrun = GrabberStatistic(H::StreamProperty_StatisticBufferUnderrunCount,
                                          "Could not get Gx::StreamParamHelper::StatisticBufferUnderrunCount");
        SetValue64(m_nNumUnderrun, pData, iSize);
        return true;
    case STREAM_REG_STATISTIC_TOTAL_PACKET_COUNT:
        SetValue64(GrabberStatistic(H::StreamProperty_StatisticTotalPacketCount,
                                    "Could not get Gx::StreamParamHelper::StatisticTotalPacketCount"),
                   pData, iSize);
        return true;
    case STREAM_REG_STATISTIC_FAILED_PACKET_COUNT:
        SetValue64(GrabberStatistic(H::StreamProperty_StatisticFailedPacketCount,
                                    "Could not get Gx::StreamParamHelper::StatisticFailedPacketCount"),
                   pData, iSize);
        return true;
    case STREAM_REG_STATISTIC_RESEND_REQUEST_COUNT:
        SetValue64(GrabberStatistic(H::StreamProperty_StatisticResendRequestCount,
                                    "Could not get Gx::StreamParamHelper::StatisticResendRequestCount"),
                   pData, iSize);
        return true;
    case STREAM_REG_STATISTIC_RESEND_PACKET_COUNT:
        SetValue64(GrabberStatistic(H::StreamProperty_StatisticResendPacketCount,
                                    "Could not get Gx::StreamParamHelper::StatisticResendPacketCount"),
                   pData, iSize);
        return true;
    case STREAM_REG_TYPE: {
        Gx::StreamGrabber::Types type = Gx::StreamGrabber::Socket;
        if (!m_pStreamGrabber || m_pStreamGrabber->GetType(&type) != GX_STATUS_SUCCESS)
            throw std::runtime_error("Could not get STREAM_REG_TYPE");
        SetValue32(uint32_t(type) + 1, pData, iSize);
        return true;
    }
    case STREAM_REG_RECEIVEWINDOWSIZE:
        SetValue32(m_receiveWindowsSize, pData, iSize);
        return true;
    case STREAM_REG_TRANSMISSIONTYPE:
        SetValue32(m_currentTransmissionType, pData, iSize);
        return true;
    case STREAM_REG_TYPE_IS_WINDOWS_FILTER_DRIVER_AVAILABLE:
        SetValue32(m_bIsFilterDriverAvailable ? 1 : 0, pData, iSize);
        return true;
    case STREAM_REG_TYPE_IS_WINDOWS_INTEL_PERFORMANCE_DRIVER_AVAILABLE:
        SetValue32(m_bIsPerformanceDriverAvailable ? 1 : 0, pData, iSize);
        return true;
    case STREAM_REG_TYPE_IS_SOCKET_DRIVER_AVAILABLE:
        SetValue32(m_bIsSocketDriverAvailable ? 1 : 0, pData, iSize);
        return true;
    case STREAM_REG_STATUS_IS_PREPARED:
        SetValue32(m_isPrepared ? 1 : 0, pData, iSize);
        return true;
    case STREAM_REG_ENABLERESEND:
    case STREAM_REG_FRAMERETENTION:
    case STREAM_REG_PACKETTIMEOUT:
    case STREAM_REG_RESENDREQUESTTHRESHOLD:
    case STREAM_REG_RESENDREQUESTBATCHING:
    case STREAM_REG_RESENDTIMEOUT:
    case STREAM_REG_RESENDREQUESTRESPONSETIMEOUT:
    case STREAM_REG_MAXIMUMNUMBERRESENDREQUESTS:
    case STREAM_REG_DESTINATIONADDR:
    case STREAM_REG_DESTINATIONPORT:
    case STREAM_REG_SOCKETBUFFERSIZE:
    case STREAM_REG_SOCKETBUFFERSIZE_MAX:
        return true;  // stored values
    default:
        return false;
    }
}

bool CStreamGEV::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
    scoped_lock lock(m_lock);
    if (iAddress > 0xFFFFFFFFull) throw std::invalid_argument("Stream registers lie below 4 GiB.");
    if (CDefaultStream::RegisterSpaceWrite(iAddress, pData, iSize)) return true;
    typedef Gx::StreamParamHelper H;
    switch (iAddress) {
    case STREAM_REG_ENABLERESEND:
        SetGrabberProperty(H::StreamProperty_EnableResend, RegisterSpaceHelper::GetValue32(pData, iSize),
                           "Could not set STREAM_REG_ENABLERESEND");
        return true;
    case STREAM_REG_FRAMERETENTION:
        SetGrabberProperty(H::StreamProperty_FrameRetentionMs, RegisterSpaceHelper::GetValue32(pData, iSize),
                           "Could not set STREAM_REG_FRAMERETENTION");
        return true;
    case STREAM_REG_PACKETTIMEOUT: {
        // A packet timeout of 0 would expire every frame at once.
        const uint32_t value = std::max<uint32_t>(1, RegisterSpaceHelper::GetValue32(pData, iSize));
        SetGrabberProperty(H::StreamProperty_PacketTimeoutMs, value, "Could not set STREAM_REG_PACKETTIMEOUT");
        m_oRegMap.SetReg(STREAM_REG_PACKETTIMEOUT, value);
        return true;
    }
    case STREAM_REG_RESENDREQUESTTHRESHOLD:
        SetGrabberProperty(H::StreamProperty_ResendThresholdAsPercentageOfHardwareWindow,
                           RegisterSpaceHelper::GetValue32(pData, iSize), "Could not set STREAM_REG_RESENDREQUESTTHRESHOLD");
        return true;
    case STREAM_REG_RESENDREQUESTBATCHING:
        SetGrabberProperty(H::StreamProperty_AdditionalResendBatchingForThresholdResendsAspercentageOfThreshold,
                           RegisterSpaceHelper::GetValue32(pData, iSize), "Could not set STREAM_REG_RESENDREQUESTBATCHING");
        return true;
    case STREAM_REG_RESENDTIMEOUT:
        SetGrabberProperty(H::StreamProperty_MissingPacketResendTimeoutInMilliseconds,
                           RegisterSpaceHelper::GetValue32(pData, iSize), "Could not set STREAM_REG_RESENDTIMEOUT");
        return true;
    case STREAM_REG_RESENDREQUESTRESPONSETIMEOUT:
        SetGrabberProperty(H::StreamProperty_ResendResponseTimeoutInMilliseconds,
                           RegisterSpaceHelper::GetValue32(pData, iSize),
                           "Could not set STREAM_REG_RESENDREQUESTRESPONSETIMEOUT");
        return true;
    case STREAM_REG_MAXIMUMNUMBERRESENDREQUESTS:
        SetGrabberProperty(H::StreamProperty_MaximumNumberResendRequestsPerPacket,
                           RegisterSpaceHelper::GetValue32(pData, iSize),
                           "Could not set STREAM_REG_MAXIMUMNUMBERRESENDREQUESTS");
        return true;
    case STREAM_REG_SOCKETBUFFERSIZE: {
        // Within what the kernel grants; larger values would also overflow the byte count.
        const uint32_t limit = std::max<uint32_t>(1, m_socketBufferSizeMax_kB);
        const uint32_t value = std::min(std::max<uint32_t>(1, RegisterSpaceHelper::GetValue32(pData, iSize)), limit);
        SetGrabberProperty(H::StreamProperty_SocketBufferSize, value, "Could not set STREAM_REG_SOCKETBUFFERSIZE");
        m_oRegMap.SetReg(STREAM_REG_SOCKETBUFFERSIZE, value);
        return true;
    }
    case STREAM_REG_RECEIVEWINDOWSIZE:
        m_receiveWindowsSize = std::min(RegisterSpaceHelper::GetValue32(pData, iSize), m_MaxNumBuffer);
        return true;
    case STREAM_REG_TYPE: {
        const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
        if (value == 0 || m_isPrepared) throw std::runtime_error("Could not set new stream type");
        if (value - 1 == uint32_t(m_eGrabberType)) return true;
        if (GXCreate(static_cast<Gx::StreamGrabber::Types>(value - 1)) != GC_ERR_SUCCESS)
            throw std::runtime_error("Could not set new stream type");
        return true;
    }
    case STREAM_REG_TRANSMISSIONTYPE: {
        const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
        if (value >= TransmissionType_Count || (m_isPrepared && value != m_currentTransmissionType))
            throw std::runtime_error("Could not set STREAM_REG_TRANSMISSIONTYPE");
        if (ChangeTransmissionType(static_cast<ETransmissionType>(value)) != GC_ERR_SUCCESS)
            throw std::runtime_error("Could not set STREAM_REG_TRANSMISSIONTYPE");
        return true;
    }
    case STREAM_REG_DESTINATIONADDR: {
        const char* text = static_cast<const char*>(pData);
        const std::string dotted(text, strnlen(text, std::min(iSize, cDestinationAddrSize)));
        const uint32_t address = inet_addr(dotted.c_str());
        if (m_currentTransmissionType == TransmissionType_Multicast &&
            address != m_destinationAddrRegs[TransmissionType_Multicast].sin_addr.s_addr)
            RefuseWhilePrepared("Could not set STREAM_REG_DESTINATIONADDR");
        if (ChangeDestinationIp(address) != GC_ERR_SUCCESS)
            throw std::runtime_error("Could not set STREAM_REG_DESTINATIONADDR");
        return true;
    }
    case STREAM_REG_DESTINATIONPORT: {
        const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
        if (uint16_t(value) != ntohs(m_destinationAddrRegs[m_currentTransmissionType].sin_port))
            RefuseWhilePrepared("Could not set STREAM_REG_DESTINATIONPORT");
        if (ChangeDestinationPort(value) != GC_ERR_SUCCESS)
            throw std::runtime_error("Could not set STREAM_REG_DESTINATIONPORT");
        return true;
    }
    case STREAM_REG_TYPE_IS_WINDOWS_FILTER_DRIVER_AVAILABLE:
    case STREAM_REG_TYPE_IS_WINDOWS_INTEL_PERFORMANCE_DRIVER_AVAILABLE:
    case STREAM_REG_TYPE_IS_SOCKET_DRIVER_AVAILABLE:
    case STREAM_REG_SOCKETBUFFERSIZE_MAX:
        return true;  // stored only
    default:
        return false;
    }
}
