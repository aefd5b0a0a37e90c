#pragma once
// GVCP control channel: request/acknowledge transactions with time-outs and
// retries, privilege, heartbeat and surprise-removal notification.

#include "AsyncCallback.h"
#include "ControlChannel.h"
#include "CriticalSection.h"
#include "GxSocket.h"
#include "RefCounted.h"
#include "RetriggerableTimer.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace GxImp {
class CControlChannel final : public Gx::ControlChannel, public CRefCounted {
public:
    static constexpr uint32_t m_DefaultReadRegTimeout_ms = 200;
    static constexpr uint32_t m_DefaultWriteRegTimeout_ms = 200;
    static constexpr uint32_t m_DefaultReadMemTimeout_ms = 200;
    static constexpr uint32_t m_DefaultWriteMemTimeout_ms = 200;
    static constexpr uint32_t m_DefaultMaxRetryCountRead = 2;
    static constexpr uint32_t m_DefaultMaxRetryCountWrite = 2;
    static constexpr size_t kMaxRegistersPerReadReg = 135;
    static constexpr size_t kMaxRegistersPerWriteReg = 67;
    static constexpr size_t kMaxBytesPerMemTransaction = 536;
    static constexpr size_t kMaxBytesPerEmulatedWriteMem = 268;

    CControlChannel();
    ~CControlChannel() override;

    GXSTATUS Open(const sockaddr* pDeviceAddress, uint32_t AccessFlags);
    // Before Open: the heartbeat timeout the heartbeat starts with.
    void StoreHeartbeatTimeout(uint32_t Timeout_ms) { m_HeartbeatTimeout_ms = Timeout_ms; }

    bool IsDisconnected() const { return m_Disconnected.load(); }
    uint32_t GetAccessFlags() const { return m_DeviceAccessFlags.load(); }
    uint32_t GetDeviceMode() const { return m_DeviceMode.load(); }
    uint32_t GetGvcpCapabilities() const { return m_GvcpCapabilities.load(); }
    uint32_t GetHeartbeatTimeout() const { return m_HeartbeatTimeout_ms.load(); }
    int32_t GetHeartbeatPeriod() { return m_HeartbeatTimer.GetPeriod(); }

    GXSTATUS Destroy() override;
    GXSTATUS GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) override;
    GXSTATUS SetProperty(uint32_t Id, const void* pValue, size_t Size) override;
    GXSTATUS ReadReg(const uint32_t* pAddresses, uint32_t* pValues, size_t Count) override;
    GXSTATUS WriteReg(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count) override;
    GXSTATUS ReadMem(uint32_t Address, void* pData, size_t Count) override;
    GXSTATUS WriteMem(uint32_t Address, const void* pData, size_t Count) override;
    GXSTATUS OpenStream(uint32_t StreamIndex, const sockaddr* pDestination) override;
    GXSTATUS CloseStream(uint32_t StreamIndex) override;
    GXSTATUS SetHeartbeatTimeout(uint32_t Timeout_ms) override;
    GXSTATUS EnableCommandDuplication(bool Enable) override;
    GXSTATUS RegisterSurpriseRemovalCallback(SurpriseRemovalCallback* pCallee) override;
    GXSTATUS OpenMessageChannel(const sockaddr* pDestination, uint32_t Timeout_ms, uint16_t RetryCount) override;
    GXSTATUS CloseMessageChannel() override;

private:
    // The member behind property Id (below the property count), read and written under
    // m_CriticalSection.
    uint32_t* PropertySlot(uint32_t Id);
    // Delivers the device loss on a thread of its own, holding a reference.
    class CSurpriseRemovalCallback : public Posix::CAsyncCallback {
    public:
        explicit CSurpriseRemovalCallback(CControlChannel& parent) : m_pParentControlChannel(&parent) {}
        void SetCallee(SurpriseRemovalCallback* pCallee);

    protected:
        void Deliver() override;

    private:
        Posix::CCriticalSection m_lock;
        SurpriseRemovalCallback* m_pCallee = nullptr;
        CControlChannel* m_pParentControlChannel;
    };

    class CHeartbeatTimer : public Posix::CRetriggerableTimer {
    public:
        explicit CHeartbeatTimer(CControlChannel& parent) : CRetriggerableTimer(0), m_parent(parent) {}
        ~CHeartbeatTimer() override { StopAndJoin(); }
        using CRetriggerableTimer::StopAndJoin;

    protected:
        void TimeoutRoutine() override { m_parent.Heartbeat(); }

    private:
        CControlChannel& m_parent;
    };

    enum class Kind { ReadReg, WriteReg, ReadMem, WriteMem };

    enum Options : unsigned {
        kNormal = 0,
        kIgnoreDisconnected = 1,  // best-effort release after a failed open
        kNoDeviceLoss = 2,        // failures stay failures of this call
        kPrivilegeCheck = 4,      // the privilege read after an access denied
    };

    GXSTATUS Transact(uint16_t Command, const std::vector<uint8_t>& Body, Kind kind, unsigned options,
                      std::vector<uint8_t>& Ack, size_t& AckBytes);
    GXSTATUS SendRequest(const std::vector<uint8_t>& Request);
    bool IsFromDevice(const sockaddr_in& Source) const;
    // Why a datagram from the camera cannot be an acknowledge of Command; null when it can.
    static const char* MalformedAck(uint16_t Command, const uint8_t* pAck, size_t Bytes);
    // Reads the privilege register: true while it shows the privilege this channel took.
    bool StillPrivileged(unsigned options);
    void LoseDevice(GXSTATUS Status, unsigned options);

    GXSTATUS ReadRegs(const uint32_t* pAddresses, uint32_t* pValues, size_t Count, unsigned options);
    GXSTATUS WriteRegs(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count, unsigned options);
    GXSTATUS ReadRegChunk(const uint32_t* pAddresses, uint32_t* pValues, size_t Count, unsigned options);
    GXSTATUS WriteRegChunk(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count, unsigned options);
    GXSTATUS ReadMemChunk(uint32_t Address, uint8_t* pData, size_t Count);
    GXSTATUS WriteMemChunk(uint32_t Address, const uint8_t* pData, size_t Count);
    GXSTATUS WriteMemEmulated(uint32_t Address, const uint8_t* pData, size_t Count);
    GXSTATUS WriteOneReg(uint32_t Address, uint32_t Value, unsigned options);
    void ReleasePrivilegeBestEffort();
    void CloseAfterFailedOpen();
    void Heartbeat();

    CSurpriseRemovalCallback m_SurpriseRemovalCallback;
    SOCKET m_GxSocket;
    sockaddr_in deviceAddr;
    uint16_t XactId;
    Posix::CCriticalSection m_CriticalSection;
    std::atomic<bool> m_Disconnected;
    std::atomic<uint32_t> m_DeviceAccessFlags;
    std::atomic<uint32_t> m_DeviceMode;
    std::atomic<uint32_t> m_GvcpCapabilities;
    std::atomic<uint32_t> m_HeartbeatTimeout_ms;
    // Guarded by m_CriticalSection:
    uint32_t m_ReadRegTimeout_ms;
    uint32_t m_WriteRegTimeout_ms;
    uint32_t m_ReadMemTimeout_ms;
    uint32_t m_WriteMemTimeout_ms;
    bool m_duplicateCommands;
    uint32_t m_MaxRetryCountRead;
    uint32_t m_MaxRetryCountWrite;
    uint32_t m_StatisticReadWriteTimeoutCount;
    uint32_t m_StatisticDroppedAckCount;
    // Last, so that it stops before anything it uses goes away.
    CHeartbeatTimer m_HeartbeatTimer;
};
}  // namespace GxImp
