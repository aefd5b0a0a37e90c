#pragma once
// Reception of one device stream channel into buffers that the user attaches.

#include "GxTypes.h"
#include "WaitObject.h"

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

namespace Gx {
class StreamGrabber {
public:
    enum Types : uint32_t {
        NdisImAccelerator = 0,
        Intel8254xAccelerator = 1,
        Socket = 2,
    };

    struct AcquisitionResult {
        GXSTATUS CompletionStatus;  // 0 complete, 0xE1000014 incomplete, 0xE1000017 cancelled
        size_t LeaderLength;
        size_t DataLength;
        size_t TrailerLength;
        uint64_t BlockId;
        // Payload bytes actually stored: DataLength less the holes that lost packets left.
        size_t DataFilled;
    };

    class AttachedBuffer {
    public:
        // Hands the buffer to the grabber for filling. A handle from before the
        // grabber's last FreeResources is refused.
        virtual GXSTATUS Queue() = 0;
        // Gives the buffer back to the grabber's pool (when still current) and
        // deletes the handle in every case.
        virtual GXSTATUS Detach() = 0;

    protected:
        ~AttachedBuffer() = default;
    };

    static GXSTATUS IsTypeAvailable(Types Type, const sockaddr* pCameraAddr, const sockaddr* pInterfaceAddr);
    // NULL addresses stand for 255.255.255.255 (camera, multicast) and
    // 0.0.0.0 (interface), port 0.
    static GXSTATUS Create(Types Type, uint16_t StreamChannelIndex, const sockaddr* pCameraAddr,
                           const sockaddr* pInterfaceAddr, const sockaddr* pMulticastAddr,
                           StreamGrabber** ppStreamGrabber);

    virtual GXSTATUS Destroy() = 0;
    virtual GXSTATUS GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) = 0;
    virtual GXSTATUS SetProperty(uint32_t Id, const void* pValue, size_t Size) = 0;
    virtual GXSTATUS GetAddress(sockaddr* pAddress) = 0;
    virtual GXSTATUS GetType(Types* pType) = 0;
    virtual GXSTATUS AllocResources(uint32_t MaxNrBuffers, size_t MaxDataSize, uint32_t PacketSize,
                                    uint32_t ReceiveWindowSize, bool ExtendedId) = 0;
    virtual GXSTATUS FreeResources() = 0;
    virtual GXSTATUS AttachBuffer(void* pLeader, size_t LeaderSize, void* pData, size_t DataSize, void* pTrailer,
                                  size_t TrailerSize, void* pUserContext, AttachedBuffer** ppBuffer) = 0;
    virtual GXSTATUS RetrieveBuffer(void** ppUserContext, AcquisitionResult* pResult) = 0;
    virtual GXSTATUS RegisterWaitObject(WaitObject_t WaitObject) = 0;
    virtual GXSTATUS Flush() = 0;

protected:
    ~StreamGrabber() = default;
};
}  // namespace Gx

enum _STREAMGRABBER_SOCKET_PARAMETER_ID : uint32_t {
    STREAMGRABBER_SOCKET_PARAMETER_ENABLE_RESEND = 0,
    STREAMGRABBER_SOCKET_PARAMETER_PACKET_TIMEOUT_MS = 1,
    STREAMGRABBER_SOCKET_PARAMETER_FRAME_RETENTION_MS = 2,
    STREAMGRABBER_SOCKET_PARAMETER_SOCKET_BUFFER_SIZE = 3,
    STREAMGRABBER_SOCKET_PARAMETER_GET_RECVTHREAD_ID = 4,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_TOTAL = 5,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_FAILED = 6,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_BUFFER_UNDERRUNS = 7,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_PACKETS_TOTAL = 8,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_PACKETS_FAILED = 9,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_RESEND_REQUESTS = 10,
    STREAMGRABBER_SOCKET_PARAMETER_COUNTER_RESEND_PACKETS = 11,
    // 1: frames are taken from now on (what arrived before is read and dropped), 0:
    // every datagram is read and dropped; counted as received packets either way.
    STREAMGRABBER_SOCKET_PARAMETER_RECEPTION = 12,
};

constexpr uint8_t GEV_PACKETRESEND_COMMAND_FLAG_EXTENDED_ID = 0x10;
