#include "StreamChannelGEV.h"

#include "DeviceGEV.h"
#include "DeviceInfoGEV.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>
#include <GenTLProducerBase/RegisterSpaceHelper.h>

#include "gxapi/GxStatus.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

const uint32_t cTraceStream = 0x20;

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

bool IsFailure(GXSTATUS status) { return (status & 0xC0000000u) == 0xC0000000u; }

bool IsMulticast(uint32_t addressNetworkOrder) {
    const uint32_t a = ntohl(addressNetworkOrder);
    return a >= 0xE0000000u && a <= 0xEFFFFFFFu;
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

CStreamChannelGEV::CStreamChannelGEV(EnumerationInfoPtr staticStreamInfo, GenTLHandle_t hParent,
                                     CDeviceInfoGEV* pDeviceInfo, uint16_t streamChannelIndex,
                                     Gx::ControlChannel* pControlChannel, CDefaultPort<IPort>* pCameraDevicePort,
                                     const DEVICE_ACCESS_STATUS_LIST& accessMode)
    : CDefaultStream(staticStreamInfo, hParent),
      m_pStreamGrabber(nullptr),
      m_pCameraDevicePort(pCameraDevicePort),
      m_pControlChannel(pControlChannel),
      m_streamChannelIndex(streamChannelIndex),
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
      m_openedCameraChannel(false),
      m_timestampFrequency(0),
      m_socketBufferSizeMax_kB(cSocketBufferSizeUnreadable_kB) {
    const uint32_t device = AsIpv4(m_deviceAddress).sin_addr.s_addr;
    m_destinationAddrRegs[TransmissionType_UseCameraConfig] = Ipv4(htonl(INADDR_ANY), 0);
    m_destinationAddrRegs[TransmissionType_Unicast] = Ipv4(AsIpv4(m_interfaceAddress).sin_addr.s_addr, 0);
    m_destinationAddrRegs[TransmissionType_Multicast] = Ipv4(htonl(0xEF000001u), 49152);
    m_destinationAddrRegs[TransmissionType_LimitedBroadcast] = Ipv4(htonl(INADDR_BROADCAST), 49153);
    m_destinationAddrRegs[TransmissionType_SubnetDirectedBroadcast] = Ipv4(device | htonl(~m_deviceSubNetMask), 49154);
    if (GenTLTraceOn(cTraceStream, 3))
        GenTLTrace("Destination %s:%d", Dotted(device).c_str(), int(ntohs(AsIpv4(m_deviceAddress).sin_port)));
}

CStreamChannelGEV::~CStreamChannelGEV() {
    scoped_lock lock(m_lock);
    CStreamChannelGEV::GXDestroy();
}

std::string CStreamChannelGEV::Dotted(uint32_t addressNetworkOrder) {
    in_addr a;
    a.s_addr = addressNetworkOrder;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

GC_ERROR CStreamChannelGEV::ReportGxError(GXSTATUS status) {
    char code[16];
    std::snprintf(code, sizeof(code), "%x", status);
    const std::string text = std::string("Error 0x") + code + ": " + CDeviceGEV::GxStatus2Msg(status);
    if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("%s", text.c_str());
    SetLastError(GC_ERR_ERROR, text.c_str());
    return cLastErrorAlreadySet;
}

uint32_t CStreamChannelGEV::DetermineSocketBufferSizeMaxValue(const char* path) {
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

GC_ERROR CStreamChannelGEV::Initialize() {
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

GXSTATUS CStreamChannelGEV::CreateStreamGrabber(Gx::StreamGrabber::Types type, const sockaddr* pDeviceAddress,
                                                const sockaddr* pInterfaceAddress, const sockaddr* pMulticastAddress,
                                                Gx::StreamGrabber** ppGrabber) {
    return Gx::StreamGrabber::Create(type, m_streamChannelIndex, pDeviceAddress, pInterfaceAddress, pMulticastAddress,
                                     ppGrabber);
}

GC_ERROR CStreamChannelGEV::GXCreate(Gx::StreamGrabber::Types type) {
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

void CStreamChannelGEV::GXDestroy() {
    scoped_lock lock(m_lock);
    if (m_pStreamParamHelper) m_pStreamParamHelper->Destroy();
    m_pStreamParamHelper = nullptr;
    if (m_pStreamGrabber) m_pStreamGrabber->Destroy();
    m_pStreamGrabber = nullptr;
}

uint32_t CStreamChannelGEV::TimeoutValue(const void* pData, size_t iSize, const char* name, uint64_t address) {
    const uint32_t value = RegisterSpaceHelper::GetValue32(pData, iSize);
    if (value <= cMaxTimeout_ms) return value;
    char text[160];
    std::snprintf(text, sizeof(text), "%s (0x%llX) takes at most %u ms; %u is refused.", name,
                  static_cast<unsigned long long>(address), cMaxTimeout_ms, value);
    throw value_refused(text);
}

GC_ERROR CStreamChannelGEV::WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) {
    try {
        return CDefaultStream::WritePort(iAddress, pBuffer, piSize);
    } catch (const value_refused& e) {
        if (GenTLTraceOn(cTraceStream, 1)) GenTLTrace("%s", e.what());
        SetLastError(GC_ERR_INVALID_VALUE, e.what());
        return cLastErrorAlreadySet;
    }
}

void CStreamChannelGEV::SetGrabberProperty(Gx::StreamParamHelper::EStreamPropertyItem item, uint32_t value,
                                           const char* failure) {
    if (!m_pStreamParamHelper || m_pStreamParamHelper->SetStreamProperty(item, value) != GX_STATUS_SUCCESS)
        throw std::runtime_error(failure);
}

uint64_t CStreamChannelGEV::GrabberStatistic(Gx::StreamParamHelper::EStreamPropertyItem item, const char* failure) {
    uint64_t value = 0;
    if (!m_pStreamParamHelper || m_pStreamParamHelper->GetStreamProperty(item, &value) != GX_STATUS_SUCCESS)
        throw std::runtime_error(failure);
    return value;
}

GXSTATUS CStreamChannelGEV::SetupStreamProperties() {
    if (!m_pStreamGrabber) return GX_E_NO_STREAM_GRABBER;
    Gx::StreamGrabber::Types type = Gx::StreamGrabber::Socket;
    const GXSTATUS status = m_pStreamGrabber->GetType(&type);
    if (status != GX_STATUS_SUCCESS) return status;
    m_eGrabberType = type;
    if (type != Gx::StreamGrabber::Socket) return GX_E_NO_STREAM_GRABBER;
    SetupSocketProperties();
    return GX_STATUS_SUCCESS;
}

void CStreamChannelGEV::SetupSocketProperties() {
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
            std::snprintf(message, sizeof(message), "Failed to set stream grabber property (%s): %s (0x%08X)", s.name,
                          CDeviceGEV::GxStatus2Msg(status).c_str(), status);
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

GXSTATUS CStreamChannelGEV::SetupExtendedIdMode(bool enableExtendedId, bool& isExtendedIdEnabled) {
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

void CStreamChannelGEV::ReadExtendedIdMode(bool& isExtendedIdEnabled) {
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

bool CStreamChannelGEV::ReadPacketSize(uint32_t* pPacketSize, GXSTATUS* pStatus) {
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

uint64_t CStreamChannelGEV::ReadTimestampFrequency() {
    if (!m_pControlChannel) return 0;
    const uint32_t addresses[2] = {cRegTimestampFrequencyHigh, cRegTimestampFrequencyLow};
    uint32_t values[2] = {0, 0};
    if (m_pControlChannel->ReadReg(addresses, values, 2) != GX_STATUS_SUCCESS) return 0;
    return (uint64_t(values[0]) << 32) | values[1];
}

sockaddr_in CStreamChannelGEV::ReadCameraChannelDestination() {
    const uint32_t addresses[2] = {StreamChannelRegister(cRegStreamChannelPort),
                                   StreamChannelRegister(cRegStreamChannelDestination)};
    uint32_t values[2] = {0, 0};
    if (!m_pControlChannel || m_pControlChannel->ReadReg(addresses, values, 2) != GX_STATUS_SUCCESS)
        values[0] = values[1] = 0;
    return Ipv4(htonl(values[1]), uint16_t(values[0] & 0xFFFF));
}

void CStreamChannelGEV::ReadCameraDestination() {
    m_destinationAddrRegs[TransmissionType_UseCameraConfig] = ReadCameraChannelDestination();
}

bool CStreamChannelGEV::CameraDestinationMoved(sockaddr_in* pNow) {
    if (m_currentTransmissionType != TransmissionType_UseCameraConfig) return false;
    const sockaddr_in now = ReadCameraChannelDestination();
    if (pNow) *pNow = now;
    const sockaddr_in& listened = m_destinationAddrRegs[TransmissionType_UseCameraConfig];
    return now.sin_addr.s_addr != listened.sin_addr.s_addr || now.sin_port != listened.sin_port;
}

GC_ERROR CStreamChannelGEV::FollowCameraDestination() {
    // The controlling host may have set the camera's channel up since the stream opened:
    // listen where the camera sends now.
    sockaddr_in now;
    if (m_isPrepared || !CameraDestinationMoved(&now)) return GC_ERR_SUCCESS;
    const sockaddr_in before = m_destinationAddrRegs[TransmissionType_UseCameraConfig];
    m_destinationAddrRegs[TransmissionType_UseCameraConfig] = now;
    const GC_ERROR rc = GXCreate(m_eGrabberType);
    if (rc != GC_ERR_SUCCESS) {
        // The grabber kept listens where the table says.
        m_destinationAddrRegs[TransmissionType_UseCameraConfig] = before;
        return rc;
    }
    m_oRegMap.SetTextRegisters({{STREAM_REG_DESTINATIONADDR, Dotted(now.sin_addr.s_addr)}});
    m_oRegMap.SetReg(STREAM_REG_DESTINATIONPORT, ntohs(now.sin_port));
    return GC_ERR_SUCCESS;
}

void CStreamChannelGEV::ChooseBlockIdMode(bool& isExtendedIdEnabled) {
    if (m_currentTransmissionType == TransmissionType_UseCameraConfig)
        ReadExtendedIdMode(isExtendedIdEnabled);
    else
        SetupExtendedIdMode(false, isExtendedIdEnabled);
}

GXSTATUS CStreamChannelGEV::OpenCameraChannel(const sockaddr_in& grabberAddress) {
    if (m_currentTransmissionType == TransmissionType_UseCameraConfig) return GX_STATUS_SUCCESS;
    if (!m_pControlChannel) return GX_E_NOT_CONNECTED;
    const sockaddr_in destination = CameraDestination(grabberAddress);
    const GXSTATUS status =
        m_pControlChannel->OpenStream(m_streamChannelIndex, reinterpret_cast<const sockaddr*>(&destination));
    if (status == GX_STATUS_SUCCESS) m_openedCameraChannel = true;
    return status;
}

GXSTATUS CStreamChannelGEV::CloseCameraChannel() {
    if (!m_openedCameraChannel) return GX_STATUS_SUCCESS;
    m_openedCameraChannel = false;
    return m_pControlChannel ? m_pControlChannel->CloseStream(m_streamChannelIndex) : GXSTATUS(GX_STATUS_SUCCESS);
}

sockaddr_in CStreamChannelGEV::CameraDestination(const sockaddr_in& grabberAddress) const {
    if (m_currentTransmissionType == TransmissionType_Unicast) return grabberAddress;
    // Multicast and broadcast: the camera sends to the group or broadcast address, to the
    // port the grabber listens on.
    sockaddr_in destination = m_destinationAddrRegs[m_currentTransmissionType];
    destination.sin_port = grabberAddress.sin_port;
    return destination;
}

void CStreamChannelGEV::RefuseWhilePrepared(const char* what) const {
    if (m_isPrepared) throw std::runtime_error(what);
}

GC_ERROR CStreamChannelGEV::ChangeTransmissionType(ETransmissionType type) {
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

GC_ERROR CStreamChannelGEV::ChangeDestinationIp(uint32_t address) {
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

GC_ERROR CStreamChannelGEV::ChangeDestinationPort(uint32_t port) {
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

bool CStreamChannelGEV::RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) {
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

bool CStreamChannelGEV::RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) {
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
            SetGrabberProperty(H::StreamProperty_FrameRetentionMs,
                               TimeoutValue(pData, iSize, "FrameRetention", STREAM_REG_FRAMERETENTION),
                               "Could not set STREAM_REG_FRAMERETENTION");
            return true;
        case STREAM_REG_PACKETTIMEOUT: {
            // A packet timeout of 0 would expire every frame at once.
            const uint32_t value =
                std::max<uint32_t>(1, TimeoutValue(pData, iSize, "PacketTimeout", STREAM_REG_PACKETTIMEOUT));
            SetGrabberProperty(H::StreamProperty_PacketTimeoutMs, value, "Could not set STREAM_REG_PACKETTIMEOUT");
            m_oRegMap.SetReg(STREAM_REG_PACKETTIMEOUT, value);
            return true;
        }
        case STREAM_REG_RESENDREQUESTTHRESHOLD:
            SetGrabberProperty(H::StreamProperty_ResendThresholdAsPercentageOfHardwareWindow,
                               RegisterSpaceHelper::GetValue32(pData, iSize),
                               "Could not set STREAM_REG_RESENDREQUESTTHRESHOLD");
            return true;
        case STREAM_REG_RESENDREQUESTBATCHING:
            SetGrabberProperty(H::StreamProperty_AdditionalResendBatchingForThresholdResendsAspercentageOfThreshold,
                               RegisterSpaceHelper::GetValue32(pData, iSize),
                               "Could not set STREAM_REG_RESENDREQUESTBATCHING");
            return true;
        case STREAM_REG_RESENDTIMEOUT:
            SetGrabberProperty(H::StreamProperty_MissingPacketResendTimeoutInMilliseconds,
                               TimeoutValue(pData, iSize, "ResendTimeout", STREAM_REG_RESENDTIMEOUT),
                               "Could not set STREAM_REG_RESENDTIMEOUT");
            return true;
        case STREAM_REG_RESENDREQUESTRESPONSETIMEOUT:
            SetGrabberProperty(
                H::StreamProperty_ResendResponseTimeoutInMilliseconds,
                TimeoutValue(pData, iSize, "ResendRequestResponseTimeout", STREAM_REG_RESENDREQUESTRESPONSETIMEOUT),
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
            const uint32_t value =
                std::min(std::max<uint32_t>(1, RegisterSpaceHelper::GetValue32(pData, iSize)), limit);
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
