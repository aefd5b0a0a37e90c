#pragma once
// One GVCP control connection from the host to one GigE Vision device.

#include "GxTypes.h"

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

namespace Gx {
class ControlChannel {
public:
    // Called once, on a thread of its own, when the device is lost.
    class SurpriseRemovalCallback {
    public:
        virtual void OnSurpriseRemoval() = 0;

    protected:
        ~SurpriseRemovalCallback() = default;
    };

    enum PropertyId : uint32_t {
        ReadRegTimeout = 0,
        WriteRegTimeout = 1,
        ReadMemTimeout = 2,
        WriteMemTimeout = 3,
        MaxRetryCountRead = 4,
        MaxRetryCountWrite = 5,
        StatisticReadWriteTimeoutCount = 6,
        // Malformed datagrams from the camera's own port dropped while waiting for an acknowledge.
        StatisticDroppedAckCount = 7,
    };

    static constexpr uint32_t DefaultHeartbeatTimeout_ms = 3000;
    static constexpr uint32_t MinHeartbeatTimeout_ms = 500;

    // Opens the channel (taking the privilege of AccessFlags) and starts its
    // heartbeat. On success the caller owns one reference, dropped by Destroy.
    static GXSTATUS Create(const sockaddr* pDeviceAddress, uint32_t AccessFlags, uint32_t HeartbeatTimeout_ms,
                           ControlChannel** ppChannel);
    static GXSTATUS Create(const sockaddr* pDeviceAddress, uint32_t AccessFlags, ControlChannel** ppChannel);

    // Stops the heartbeat, gives the privilege back and drops the caller's
    // reference; a notification in flight keeps the object until delivered.
    virtual GXSTATUS Destroy() = 0;
    virtual GXSTATUS GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) = 0;
    virtual GXSTATUS SetProperty(uint32_t Id, const void* pValue, size_t Size) = 0;
    // Register values are in host order.
    virtual GXSTATUS ReadReg(const uint32_t* pAddresses, uint32_t* pValues, size_t Count) = 0;
    virtual GXSTATUS WriteReg(const uint32_t* pAddresses, const uint32_t* pValues, size_t Count) = 0;
    virtual GXSTATUS ReadMem(uint32_t Address, void* pData, size_t Count) = 0;
    virtual GXSTATUS WriteMem(uint32_t Address, const void* pData, size_t Count) = 0;
    virtual GXSTATUS OpenStream(uint32_t StreamIndex, const sockaddr* pDestination) = 0;
    virtual GXSTATUS CloseStream(uint32_t StreamIndex) = 0;
    virtual GXSTATUS SetHeartbeatTimeout(uint32_t Timeout_ms) = 0;
    virtual GXSTATUS EnableCommandDuplication(bool Enable) = 0;
    // NULL waits for a delivery in progress and guarantees no later call. Destroy also
    // waits until the notification's thread has ended, unless called from that thread.
    virtual GXSTATUS RegisterSurpriseRemovalCallback(SurpriseRemovalCallback* pCallee) = 0;
    virtual GXSTATUS OpenMessageChannel(const sockaddr* pDestination, uint32_t Timeout_ms, uint16_t RetryCount) = 0;
    virtual GXSTATUS CloseMessageChannel() = 0;

protected:
    ~ControlChannel() = default;
};
}  // namespace Gx
