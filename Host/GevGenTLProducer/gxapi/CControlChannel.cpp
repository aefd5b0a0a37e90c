#include "CControlChannel.h"

#include "ByteOrder.h"
#include "GvcpTypes.h"
#include "GxStatus.h"
#include "GxTrace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <arpa/inet.h>

namespace GxImp {
namespace {
constexpr uint32_t kTrace = GX_TRACE_CONTROL;

// The shared byte-order helpers under this file's names.
void PutBE16(uint8_t* p, uint16_t v) { PlatformHelper::StoreBigEndian16(v, p); }
void PutBE32(uint8_t* p, uint32_t v) { PlatformHelper::StoreBigEndian32(v, p); }
uint16_t GetBE16(const uint8_t* p) { return PlatformHelper::LoadBigEndian16(p); }
uint32_t GetBE32(const uint8_t* p) { return PlatformHelper::LoadBigEndian32(p); }

// Transaction buffers live on the heap; the transport never throws, so a
// failed allocation becomes this command's status.
template <typename Function>
GXSTATUS WithoutThrowing(const char* what, Function function) {
    try {
        return function();
    } catch (const std::bad_alloc&) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "%s transaction could not be created", what);
        return GX_E_NO_TRANSACTION;
    }
}

bool IsDeviceStatus(GXSTATUS status) { return ((status >> 16) & 0xFFF) == GX_FACILITY_GEV; }
}  // namespace

CControlChannel::CControlChannel()
    : m_SurpriseRemovalCallback(*this),
      m_GxSocket(INVALID_SOCKET),
      deviceAddr{},
      XactId(1),
      m_Disconnected(false),
      m_DeviceAccessFlags(0),
      m_DeviceMode(0),
      m_GvcpCapabilities(0),
      m_HeartbeatTimeout_ms(DefaultHeartbeatTimeout_ms),
      m_ReadRegTimeout_ms(m_DefaultReadRegTimeout_ms),
      m_WriteRegTimeout_ms(m_DefaultWriteRegTimeout_ms),
      m_ReadMemTimeout_ms(m_DefaultReadMemTimeout_ms),
      m_WriteMemTimeout_ms(m_DefaultWriteMemTimeout_ms),
      m_duplicateCommands(false),
      m_MaxRetryCountRead(m_DefaultMaxRetryCountRead),
      m_MaxRetryCountWrite(m_DefaultMaxRetryCountWrite),
      m_StatisticReadWriteTimeoutCount(0),
      m_StatisticDroppedAckCount(0),
      m_HeartbeatTimer(*this) {}

CControlChannel::~CControlChannel() {
    m_HeartbeatTimer.StopAndJoin();
    if (m_GxSocket != INVALID_SOCKET) {
        const GXSTATUS status = GxSocketDestroy(m_GxSocket);
        if (status != GX_STATUS_SUCCESS)
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to destroy socket. Status 0x%08X.", status);
    }
}

// ---------------------------------------------------------------------------
// Surprise removal

void CControlChannel::CSurpriseRemovalCallback::SetCallee(SurpriseRemovalCallback* pCallee) {
    Posix::CLock lock(m_lock);
    m_pCallee = pCallee;
}

void CControlChannel::CSurpriseRemovalCallback::Deliver() {
    CControlChannel* parent = m_pParentControlChannel;
    {
        Posix::CLock lock(m_lock);
        if (m_pCallee) m_pCallee->OnSurpriseRemoval();
    }
    parent->Release();  // may delete this object
}

void CControlChannel::LoseDevice(GXSTATUS Status, unsigned options) {
    if ((options & kNoDeviceLoss) || m_Disconnected.exchange(true)) return;
    GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to receive GVCP acknowledge. Status = 0x%08X.", Status);
    m_HeartbeatTimer.Stop();
    AddRef();
    if (m_SurpriseRemovalCallback.Queue() != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to queue the surprise removal notification.");
        Release();
    }
}

GXSTATUS CControlChannel::RegisterSurpriseRemovalCallback(SurpriseRemovalCallback* pCallee) {
    m_SurpriseRemovalCallback.SetCallee(pCallee);
    return GX_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Transactions

GXSTATUS CControlChannel::SendRequest(const std::vector<uint8_t>& Request) {
    GXBUF buffer{const_cast<uint8_t*>(Request.data()), Request.size()};
    const int copies = m_duplicateCommands ? 2 : 1;
    for (int i = 0; i < copies; ++i) {
        const GXSTATUS status = GxSocketSendTo(m_GxSocket, &buffer, 1, nullptr,
                                               reinterpret_cast<const sockaddr*>(&deviceAddr), sizeof deviceAddr);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "GxSocketSend failed. (Status = 0x%08X)", status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

bool CControlChannel::IsFromDevice(const sockaddr_in& Source) const {
    return Source.sin_family == AF_INET && Source.sin_addr.s_addr == deviceAddr.sin_addr.s_addr &&
           Source.sin_port == deviceAddr.sin_port;
}

const char* CControlChannel::MalformedAck(uint16_t Command, const uint8_t* pAck, size_t Bytes) {
    if (Bytes < GVCP_HEADER_SIZE) return "shorter than its header";
    if (GVCP_HEADER_SIZE + GetBE16(&pAck[4]) > Bytes) return "shorter than its length field";
    // Every acknowledge code is its command's plus one; an error answer of a device
    // may carry another, so only a success is held to it.
    if (GetBE16(&pAck[0]) == GEV_STATUS_SUCCESS && GetBE16(&pAck[2]) != Command + 1) return "wrong acknowledge code";
    return nullptr;
}

bool CControlChannel::StillPrivileged(unsigned options) {
    uint32_t address = GEV_REG_CCP;
    uint32_t value = 0;
    const GXSTATUS status = ReadRegs(&address, &value, 1, options | kPrivilegeCheck);
    // Some cameras show one bit of an exclusive privilege only.
    return status == GX_STATUS_SUCCESS && (value & m_DeviceAccessFlags & 3) != 0;
}

GXSTATUS CControlChannel::Transact(uint16_t Command, const std::vector<uint8_t>& Body, Kind kind, unsigned options,
                                   std::vector<uint8_t>& Ack, size_t& AckBytes) {
    Posix::CLock lock(m_CriticalSection);
    if (m_Disconnected && !(options & kIgnoreDisconnected)) {
        GX_TRACE(kTrace, GX_TRACE_WARNING, "Attempt to init transaction at disconnected control channel");
        return GX_E_DISCONNECTED;
    }

    std::vector<uint8_t> request(GVCP_HEADER_SIZE + Body.size());
    const uint16_t requestId = XactId;
    XactId = static_cast<uint16_t>(XactId % 65535 + 1);
    request[0] = GVCP_KEY;
    request[1] = GEV_COMMAND_FLAG_ANSWER;
    PutBE16(&request[2], Command);
    PutBE16(&request[4], static_cast<uint16_t>(Body.size()));
    PutBE16(&request[6], requestId);
    std::copy(Body.begin(), Body.end(), request.begin() + GVCP_HEADER_SIZE);

    const bool isRead = kind == Kind::ReadReg || kind == Kind::ReadMem;
    const uint32_t timeout = kind == Kind::ReadReg    ? m_ReadRegTimeout_ms
                             : kind == Kind::WriteReg ? m_WriteRegTimeout_ms
                             : kind == Kind::ReadMem  ? m_ReadMemTimeout_ms
                                                      : m_WriteMemTimeout_ms;
    const uint32_t maxAttempts = (isRead ? m_MaxRetryCountRead : m_MaxRetryCountWrite) + 1;

    // A request that cannot be sent counts like one that is never acknowledged: an
    // unreachable camera is lost after the same attempts as a silent one.
    GXSTATUS sendStatus = SendRequest(request);
    if (sendStatus != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to start GVCP transaction. 0x%08X", sendStatus);

    GXSTATUS status = GX_STATUS_SUCCESS;
    uint32_t attempts = 0;
    // One monotonic deadline per attempt: strays and outdated acknowledges
    // never extend it.
    uint64_t deadline = MonotonicMs() + timeout;
    for (;;) {
        const uint64_t now = MonotonicMs();
        const uint32_t left = now >= deadline ? 0 : static_cast<uint32_t>(deadline - now);
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        size_t bytes = 0;
        status = GxSocketRecvFrom(m_GxSocket, Ack.data(), Ack.size(), left, &bytes,
                                  reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (status == GX_E_TIMEOUT) {
            ++m_StatisticReadWriteTimeoutCount;
            if (++attempts >= maxAttempts) {
                const GXSTATUS failure = sendStatus != GX_STATUS_SUCCESS ? sendStatus : GX_E_GEV_NO_MSG;
                LoseDevice(failure, options);
                return failure;
            }
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "GxSocketRecv timed out. %u. retry.", attempts);
            sendStatus = SendRequest(request);
            if (sendStatus != GX_STATUS_SUCCESS)
                GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to restart transaction. Status = 0x%08X", sendStatus);
            deadline = MonotonicMs() + timeout;
            continue;
        }
        if (status != GX_STATUS_SUCCESS) {
            LoseDevice(status, options);
            return status;
        }
        if (!IsFromDevice(source)) {
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Datagram from a foreign sender ignored.");
            continue;
        }
        // A malformed datagram from the camera's own port is no answer: it is dropped
        // like a stale acknowledge, and the wait goes on within the same deadline.
        if (const char* fault = MalformedAck(Command, Ack.data(), bytes)) {
            ++m_StatisticDroppedAckCount;
            GX_TRACE(kTrace, GX_TRACE_WARNING, "Malformed acknowledge of %zu bytes dropped: %s.", bytes, fault);
            continue;
        }
        const uint16_t ackId = GetBE16(&Ack[6]);
        if (ackId != requestId) {
            if (static_cast<int16_t>(static_cast<uint16_t>(requestId - ackId)) > 0) {
                GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Outdated transaction id. Expected: 0x%02x encountered: 0x%02x.",
                         requestId, ackId);
                continue;
            }
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Wrong transaction id. Expected: 0x%02x encountered: 0x%02x.", requestId,
                     ackId);
            return GX_E_UNEXPECTED_RESPONSE;
        }
        AckBytes = bytes;
        const GEV_STATUS deviceStatus = GetBE16(&Ack[0]);
        // Cameras deny registers that are locked in their current state too: access
        // denied means a lost privilege only when the privilege register no longer
        // shows ours. On a channel without privilege it is this call's error.
        if (deviceStatus == GEV_STATUS_ACCESS_DENIED && (m_DeviceAccessFlags & 3) != 0 &&
            !(options & (kNoDeviceLoss | kPrivilegeCheck)) && !StillPrivileged(options)) {
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Control access priviledge lost.");
            LoseDevice(GX_E_GEV_ACCESS_DENIED, options);
        }
        return GxStatusFromGv(deviceStatus);
    }
}

GXSTATUS CControlChannel::ReadRegChunk(const uint32_t* pAddresses, uint32_t* pValues, size_t Count, unsigned options) {
    std::vector<uint8_t> body(4 * Count);
    for (size_t i = 0; i < Count; ++i) PutBE32(&body[4 * i], pAddresses[i]);
    std::vector<uint8_t> ack(4 * (Count + 3));
    size_t bytes = 0;
    const GXSTATUS status = Transact(GEV_READREG_CMD, body, Kind::ReadReg, options, ack, bytes);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to complete control transaction. Status = 0x%08x.", status);
        return status;
    }
    const uint16_t code = GetBE16(&ack[2]);
    if (code != GEV_READREG_ACK) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unexpected response encountered (%#x).", code);
        return GX_E_UNEXPECTED_RESPONSE;
    }
    if (bytes < GVCP_HEADER_SIZE + 4 * Count) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Incomplete message received. Expected %zu received %zu bytes.",
                 GVCP_HEADER_SIZE + 4 * Count, bytes);
        return GX_E_INCOMPLETE_DATA;
    }
    const uint16_t length = GetBE16(&ack[4]);
    if (length != 4 * Count) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unexpected read response size. Expected %zu got %u items.", 4 * Count,
                 length);
        return GX_E_INCOMPLETE_DATA;
    }
    for (size_t i = 0; i < Count; ++i) pValues[i] = GetBE32(&ack[GVCP_HEADER_SIZE + 4 * i]);
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::WriteRegChunk(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count,
                                        unsigned options) {
    std::vector<uint8_t> body(8 * Count);
    for (size_t i = 0; i < Count; ++i) {
        PutBE32(&body[8 * i], pAddresses[i]);
        PutBE32(&body[8 * i + 4], pValues[i]);
    }
    std::vector<uint8_t> ack(12);
    size_t bytes = 0;
    const GXSTATUS status = Transact(GEV_WRITEREG_CMD, body, Kind::WriteReg, options, ack, bytes);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to complete control transaction. Status = 0x%08x.", status);
        return status;
    }
    const uint16_t code = GetBE16(&ack[2]);
    if (code != GEV_WRITEREG_ACK) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unexpected response encountered (%#x).", code);
        return GX_E_UNEXPECTED_RESPONSE;
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::ReadMemChunk(uint32_t Address, uint8_t* pData, size_t Count) {
    std::vector<uint8_t> body(8, 0);
    PutBE32(&body[0], Address);
    PutBE16(&body[6], static_cast<uint16_t>(Count));
    std::vector<uint8_t> ack(Count + 12);
    size_t bytes = 0;
    const GXSTATUS status = Transact(GEV_READMEM_CMD, body, Kind::ReadMem, kNormal, ack, bytes);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to complete control transaction. Status = 0x%08x.", status);
        return status;
    }
    const uint16_t code = GetBE16(&ack[2]);
    if (code != GEV_READMEM_ACK) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unexpected response encountered (%#x).", code);
        return GX_E_UNEXPECTED_RESPONSE;
    }
    if (bytes < Count + 12) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Incomplete message received. Expected %zu received %zu bytes.", Count + 12,
                 bytes);
        return GX_E_INCOMPLETE_DATA;
    }
    const uint16_t length = GetBE16(&ack[4]);
    if (length != Count + 4) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unexpected read memory response size. Expected %zu got %u items.",
                 Count + 4, length);
        return GX_E_INCOMPLETE_DATA;
    }
    std::memcpy(pData, &ack[12], Count);
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::WriteMemChunk(uint32_t Address, const uint8_t* pData, size_t Count) {
    std::vector<uint8_t> body(4 + Count);
    PutBE32(&body[0], Address);
    std::memcpy(&body[4], pData, Count);
    std::vector<uint8_t> ack(12);
    size_t bytes = 0;
    const GXSTATUS status = Transact(GEV_WRITEMEM_CMD, body, Kind::WriteMem, kNormal, ack, bytes);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to complete control transaction. Status = 0x%08x.", status);
        return status;
    }
    const uint16_t code = GetBE16(&ack[2]);
    if (code != GEV_WRITEMEM_ACK) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unexpected response encountered (%#x).", code);
        return GX_E_UNEXPECTED_RESPONSE;
    }
    return GX_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Register and memory access

GXSTATUS CControlChannel::ReadRegs(const uint32_t* pAddresses, uint32_t* pValues, size_t Count, unsigned options) {
    if (Count && (!pAddresses || !pValues)) return GX_E_INVALID_PARAMETER;
    const size_t perCommand = (m_GvcpCapabilities & GVCP_CAP_CONCATENATION) ? kMaxRegistersPerReadReg : 1;
    for (size_t done = 0; done < Count; done += perCommand) {
        const size_t n = std::min(perCommand, Count - done);
        const GXSTATUS status = WithoutThrowing(
            "Read register", [&] { return ReadRegChunk(pAddresses + done, pValues + done, n, options); });
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE,
                     "Failed to complete transaction to read %zu register(s). Status = 0x%08X.", n, status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::WriteRegs(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count,
                                    unsigned options) {
    if (Count && (!pAddresses || !pValues)) return GX_E_INVALID_PARAMETER;
    const size_t perCommand = (m_GvcpCapabilities & GVCP_CAP_CONCATENATION) ? kMaxRegistersPerWriteReg : 1;
    for (size_t done = 0; done < Count; done += perCommand) {
        const size_t n = std::min(perCommand, Count - done);
        const GXSTATUS status = WithoutThrowing(
            "Write register", [&] { return WriteRegChunk(pAddresses + done, pValues + done, n, options); });
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE,
                     "Failed to complete transaction to write %zu register(s). Status = 0x%08X.", n, status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::WriteOneReg(uint32_t Address, uint32_t Value, unsigned options) {
    return WriteRegs(&Address, &Value, 1, options);
}

GXSTATUS CControlChannel::ReadReg(const uint32_t* pAddresses, uint32_t* pValues, size_t Count) {
    return ReadRegs(pAddresses, pValues, Count, kNormal);
}

GXSTATUS CControlChannel::WriteReg(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count) {
    return WriteRegs(pAddresses, pValues, Count, kNormal);
}

GXSTATUS CControlChannel::ReadMem(uint32_t Address, void* pData, size_t Count) {
    if (Count && !pData) return GX_E_INVALID_PARAMETER;
    auto* bytes = static_cast<uint8_t*>(pData);
    for (size_t done = 0; done < Count; done += kMaxBytesPerMemTransaction) {
        const size_t n = std::min(kMaxBytesPerMemTransaction, Count - done);
        const GXSTATUS status = WithoutThrowing(
            "Read memory", [&] { return ReadMemChunk(Address + static_cast<uint32_t>(done), bytes + done, n); });
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to complete transaction to read %zu bytes. Status = 0x%08X.", n,
                     status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::WriteMem(uint32_t Address, const void* pData, size_t Count) {
    if (Count && !pData) return GX_E_INVALID_PARAMETER;
    const auto* bytes = static_cast<const uint8_t*>(pData);
    if (!(m_GvcpCapabilities & GVCP_CAP_WRITEMEM))
        return WithoutThrowing("Write memory", [&] { return WriteMemEmulated(Address, bytes, Count); });
    for (size_t done = 0; done < Count; done += kMaxBytesPerMemTransaction) {
        const size_t n = std::min(kMaxBytesPerMemTransaction, Count - done);
        const GXSTATUS status = WithoutThrowing(
            "Write memory", [&] { return WriteMemChunk(Address + static_cast<uint32_t>(done), bytes + done, n); });
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to complete transaction to write %zu bytes. Status = 0x%08X.", n,
                     status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::WriteMemEmulated(uint32_t Address, const uint8_t* pData, size_t Count) {
    // Registers carry whole words only: refuse what could not be written
    // completely instead of dropping bytes.
    if ((Address % 4) != 0 || (Count % 4) != 0) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE,
                 "Failed to write %zu bytes at 0x%08X (WriteMemEmulated): not a multiple of 4.", Count, Address);
        return GX_E_BAD_ALIGNMENT;
    }
    const bool bigEndian = (m_DeviceMode & GEV_DEVICE_MODE_BIG_ENDIAN) != 0;
    for (size_t done = 0; done < Count; done += kMaxBytesPerEmulatedWriteMem) {
        const size_t n = std::min(kMaxBytesPerEmulatedWriteMem, Count - done);
        const size_t words = n / 4;
        std::vector<uint32_t> addresses(words);
        std::vector<uint32_t> values(words);
        for (size_t i = 0; i < words; ++i) {
            addresses[i] = Address + static_cast<uint32_t>(done + 4 * i);
            uint32_t word;
            std::memcpy(&word, pData + done + 4 * i, 4);
            values[i] = bigEndian ? __builtin_bswap32(word) : word;
        }
        const GXSTATUS status = WriteRegs(addresses.data(), values.data(), words, kNormal);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to write %zu bytes (WriteMemEmulated). Status = 0x%08X.", n,
                     status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Properties

namespace {
const char* const kPropertyNames[] = {"ReadRegTimeout",
                                      "WriteRegTimeout",
                                      "ReadMemTimeout",
                                      "WriteMemTimeout",
                                      "MaxRetryCountRead",
                                      "MaxRetryCountWrite",
                                      "StatisticReadWriteTimeoutCount",
                                      "StatisticDroppedAckCount"};
constexpr uint32_t kPropertyCount = sizeof kPropertyNames / sizeof kPropertyNames[0];
}  // namespace

GXSTATUS CControlChannel::GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) {
    if (!pValue) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid buffer for GetProperty.");
        return GX_E_INVALID_PARAMETER;
    }
    if (Id >= kPropertyCount) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid attribute tag %u", Id);
        return GX_E_INVALID_PARAMETER;
    }
    if (Size < 4) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid buffer size for attribute %s", kPropertyNames[Id]);
        return GX_E_INVALID_PARAMETER;
    }
    Posix::CLock lock(m_CriticalSection);
    std::memcpy(pValue, PropertySlot(Id), 4);
    if (pLength) *pLength = 4;
    return GX_STATUS_SUCCESS;
}

uint32_t* CControlChannel::PropertySlot(uint32_t Id) {
    // In the order of the property ids.
    uint32_t* const members[] = {&m_ReadRegTimeout_ms,
                                 &m_WriteRegTimeout_ms,
                                 &m_ReadMemTimeout_ms,
                                 &m_WriteMemTimeout_ms,
                                 &m_MaxRetryCountRead,
                                 &m_MaxRetryCountWrite,
                                 &m_StatisticReadWriteTimeoutCount,
                                 &m_StatisticDroppedAckCount};
    return members[Id];
}

GXSTATUS CControlChannel::SetProperty(uint32_t Id, const void* pValue, size_t Size) {
    if (!pValue) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid buffer for SetProperty.");
        return GX_E_INVALID_PARAMETER;
    }
    if (Id >= kPropertyCount) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid attribute tag %u", Id);
        return GX_E_INVALID_PARAMETER;
    }
    if (Size != 4) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid buffer size for attribute %s", kPropertyNames[Id]);
        return GX_E_INVALID_PARAMETER;
    }
    Posix::CLock lock(m_CriticalSection);
    std::memcpy(PropertySlot(Id), pValue, 4);
    return GX_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Life cycle

GXSTATUS CControlChannel::Open(const sockaddr* pDeviceAddress, uint32_t AccessFlags) {
    if (!pDeviceAddress || pDeviceAddress->sa_family != AF_INET) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Currently only IPv4 addressing is supported.");
        return GX_E_IPV4_ONLY;
    }
    GXSTATUS status = GxSocketCreate(nullptr, &m_GxSocket);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to create socket for control channel. Status 0x%08x.", status);
        return status;
    }
    std::memcpy(&deviceAddr, pDeviceAddress, sizeof deviceAddr);
    const int sendBuffer = 0;
    if (setsockopt(static_cast<int>(m_GxSocket), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Error while setting send buffer size, error %d: %s", errno,
                 GxDecodeSocketError(static_cast<GX_SOCKET_ERROR>(errno)));

    if (AccessFlags & 3) {
        status = WriteOneReg(GEV_REG_CCP, AccessFlags, kNoDeviceLoss);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Failed to gain access priviledges 0x%08x. 0x%08X.", AccessFlags,
                     status);
            // Unless the device refused it, the write may have been taken.
            if (!IsDeviceStatus(status) || status == GX_E_GEV_NO_MSG) ReleasePrivilegeBestEffort();
            CloseAfterFailedOpen();
            return status;
        }
        m_DeviceAccessFlags = AccessFlags;
    }

    status = m_HeartbeatTimer.Create(m_HeartbeatTimeout_ms / 3);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to create heartbeat timer. 0x%08X.", status);
        CloseAfterFailedOpen();
        return status;
    }

    uint32_t address = GEV_REG_DEVICE_MODE;
    uint32_t value = 0;
    status = ReadRegs(&address, &value, 1, kNoDeviceLoss);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to read device mode register. 0x%08X.", status);
        CloseAfterFailedOpen();
        return status;
    }
    m_DeviceMode = value;
    address = GEV_REG_GVCP_CAPABILITY;
    status = ReadRegs(&address, &value, 1, kNoDeviceLoss);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to read GVCP capabilities register. 0x%08X.", status);
        CloseAfterFailedOpen();
        return status;
    }
    m_GvcpCapabilities = value;
    return GX_STATUS_SUCCESS;
}

void CControlChannel::ReleasePrivilegeBestEffort() { WriteOneReg(GEV_REG_CCP, 0, kIgnoreDisconnected | kNoDeviceLoss); }

void CControlChannel::CloseAfterFailedOpen() {
    // The caller holds no channel lock, so waiting for a heartbeat is safe.
    m_HeartbeatTimer.StopAndJoin();
    if (m_DeviceAccessFlags & 3) ReleasePrivilegeBestEffort();
    Posix::CLock lock(m_CriticalSection);
    m_DeviceAccessFlags = 0;
    m_Disconnected = true;
    if (m_GxSocket != INVALID_SOCKET) {
        GxSocketDestroy(m_GxSocket);
        m_GxSocket = INVALID_SOCKET;
    }
}

GXSTATUS CControlChannel::Destroy() {
    // Only a flag: a heartbeat waiting for the lock taken below finds the
    // channel disconnected and returns.
    m_HeartbeatTimer.Stop();
    {
        Posix::CLock lock(m_CriticalSection);
        if ((m_DeviceAccessFlags & 3) && !m_Disconnected) {
            const GXSTATUS status = WriteOneReg(GEV_REG_CCP, 0, kNoDeviceLoss);
            if (status != GX_STATUS_SUCCESS)
                GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to release control channel 0x%08x. 0x%08X.",
                         ntohl(deviceAddr.sin_addr.s_addr), status);
        }
        m_DeviceAccessFlags = 0;
        m_Disconnected = true;
    }
    // No notification starts after the flag above: the one started before ends
    // before the caller goes on (unless the caller is that notification).
    m_SurpriseRemovalCallback.Join();
    Release();
    return GX_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Heartbeat

void CControlChannel::Heartbeat() {
    if (m_DeviceAccessFlags & 3) {
        // Cameras renew the privilege on a read of the privilege register, which every
        // camera answers; the timeout register is written only when the timeout changes.
        const uint32_t address = GEV_REG_CCP;
        uint32_t value = 0;
        const GXSTATUS status = ReadRegs(&address, &value, 1, kNormal);
        if (status != GX_STATUS_SUCCESS && status != GX_E_DISCONNECTED)
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to read privilege register. Status 0x%08X.", status);
    } else {
        const uint32_t address = GEV_REG_HEARTBEAT_TIMEOUT;
        uint32_t value = 0;
        const GXSTATUS status = ReadRegs(&address, &value, 1, kNormal);
        if (status != GX_STATUS_SUCCESS && status != GX_E_DISCONNECTED)
            GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to read heartbeat register. Status 0x%08X.", status);
    }
}

GXSTATUS CControlChannel::SetHeartbeatTimeout(uint32_t Timeout_ms) {
    if (Timeout_ms < MinHeartbeatTimeout_ms) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Attempt to set too small heartbeat timeout of %u ms.", Timeout_ms);
        return GX_E_HEARTBEAT_TOO_SMALL;
    }
    if (!m_HeartbeatTimer.IsStarted()) {
        m_HeartbeatTimeout_ms = Timeout_ms;
        return GX_STATUS_SUCCESS;
    }
    // The period stays a third of a timeout the device already knows.
    const bool privileged = (m_DeviceAccessFlags & 3) != 0;
    const uint32_t address = GEV_REG_HEARTBEAT_TIMEOUT;
    if (Timeout_ms > m_HeartbeatTimeout_ms) {
        m_HeartbeatTimeout_ms = Timeout_ms;
        if (privileged) {
            const GXSTATUS status = WriteRegs(&address, &Timeout_ms, 1, kNormal);
            if (status != GX_STATUS_SUCCESS) {
                GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Failed to write heartbeat timout register. 0x%08X.", status);
                return status;
            }
        }
        return m_HeartbeatTimer.Retrigger(Timeout_ms / 3);
    }
    m_HeartbeatTimeout_ms = Timeout_ms;
    m_HeartbeatTimer.Retrigger(Timeout_ms / 3);
    if (privileged) {
        const GXSTATUS status = WriteRegs(&address, &Timeout_ms, 1, kNormal);
        if (status != GX_STATUS_SUCCESS) {
            GX_TRACE(kTrace, GX_TRACE_PROGRESS, "Failed to write heartbeat timout register. 0x%08X.", status);
            return status;
        }
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CControlChannel::EnableCommandDuplication(bool Enable) {
    Posix::CLock lock(m_CriticalSection);
    m_duplicateCommands = Enable;
    return GX_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------
// Stream and message channel registers

GXSTATUS CControlChannel::OpenStream(uint32_t StreamIndex, const sockaddr* pDestination) {
    if (!pDestination || pDestination->sa_family != AF_INET) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Unsupported socket address family %hd.",
                 pDestination ? static_cast<short>(pDestination->sa_family) : static_cast<short>(-1));
        return GX_E_IPV4_ONLY;
    }
    const auto* destination = reinterpret_cast<const sockaddr_in*>(pDestination);
    const uint32_t base = GEV_REG_STREAM_CHANNEL_STRIDE * StreamIndex;
    const uint32_t addresses[] = {GEV_REG_SCDA0 + base, GEV_REG_SCP0 + base};
    const uint32_t values[] = {ntohl(destination->sin_addr.s_addr), ntohs(destination->sin_port)};
    const GXSTATUS status = WriteReg(addresses, values, 2);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to write registers to open stream %u. Status = 0x%08X.", StreamIndex,
                 status);
    return status;
}

GXSTATUS CControlChannel::CloseStream(uint32_t StreamIndex) {
    const GXSTATUS status = WriteOneReg(GEV_REG_SCP0 + GEV_REG_STREAM_CHANNEL_STRIDE * StreamIndex, 0, kNormal);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to set port register of stream channel %u to zero. Status = 0x%08X.",
                 StreamIndex, status);
    return status;
}

GXSTATUS CControlChannel::OpenMessageChannel(const sockaddr* pDestination, uint32_t Timeout_ms, uint16_t RetryCount) {
    if (!pDestination || pDestination->sa_family != AF_INET) return GX_E_IPV4_ONLY;
    if (!(m_GvcpCapabilities & (GVCP_CAP_EVENT | GVCP_CAP_EVENTDATA))) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Device supports no message channel.");
        return GX_E_NO_MESSAGE_CHANNEL;
    }
    const auto* destination = reinterpret_cast<const sockaddr_in*>(pDestination);
    const uint32_t addresses[] = {GEV_REG_MCDA, GEV_REG_MCTT, GEV_REG_MCRC, GEV_REG_MCP};
    const uint32_t values[] = {ntohl(destination->sin_addr.s_addr), Timeout_ms, RetryCount,
                               ntohs(destination->sin_port)};
    const GXSTATUS status = WriteReg(addresses, values, 4);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to write message channel registers. Status = 0x%08X.", status);
    return status;
}

GXSTATUS CControlChannel::CloseMessageChannel() {
    const GXSTATUS status = WriteOneReg(GEV_REG_MCP, 0, kNormal);
    if (status != GX_STATUS_SUCCESS)
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to set port register of message channel to zero. Status = 0x%08X.",
                 status);
    return status;
}
}  // namespace GxImp

// ---------------------------------------------------------------------------
// Factories

namespace Gx {
GXSTATUS ControlChannel::Create(const sockaddr* pDeviceAddress, uint32_t AccessFlags, uint32_t HeartbeatTimeout_ms,
                                ControlChannel** ppChannel) {
    if (!ppChannel) return GX_E_INVALID_PARAMETER;
    *ppChannel = nullptr;
    if (HeartbeatTimeout_ms < MinHeartbeatTimeout_ms) {
        GX_TRACE(GX_TRACE_CONTROL, GX_TRACE_FAILURE, "Attempt to set too small heartbeat timeout of %u ms.",
                 HeartbeatTimeout_ms);
        return GX_E_HEARTBEAT_TOO_SMALL;
    }
    auto* channel = new (std::nothrow) GxImp::CControlChannel();
    if (!channel) return GX_E_NO_RESOURCES;
    channel->StoreHeartbeatTimeout(HeartbeatTimeout_ms);
    GXSTATUS status = channel->Open(pDeviceAddress, AccessFlags);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_CONTROL, GX_TRACE_FAILURE, "Failed to open control channel. 0x%08X.", status);
        channel->Release();
        return status;
    }
    status = channel->SetHeartbeatTimeout(HeartbeatTimeout_ms);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(GX_TRACE_CONTROL, GX_TRACE_FAILURE, "Failed to open control channel. 0x%08X.", status);
        channel->Destroy();  // gives the privilege back and drops the reference
        return status;
    }
    *ppChannel = channel;
    return GX_STATUS_SUCCESS;
}

GXSTATUS ControlChannel::Create(const sockaddr* pDeviceAddress, uint32_t AccessFlags, ControlChannel** ppChannel) {
    return Create(pDeviceAddress, AccessFlags, DefaultHeartbeatTimeout_ms, ppChannel);
}
}  // namespace Gx
