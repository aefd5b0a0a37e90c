#pragma once
// The socket stream grabber: a UDP socket bound to the port the device
// streams to, and one receive thread that hands every datagram to the GVSP
// reassembly and sends the PACKETRESEND commands it asks for.

#include "RefCounted.h"
#include "Socket.h"
#include "StreamGrabber.h"
#include "Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct GVSP_STREAM;

namespace GxImp {
class CStreamGrabberSocket : public CRefCounted, public Gx::StreamGrabber {
public:
    static GXSTATUS Create(uint16_t StreamChannelIndex, const sockaddr* pCameraAddr, const sockaddr* pInterfaceAddr,
                           const sockaddr* pMulticastAddr, Gx::StreamGrabber** ppStreamGrabber);

    GXSTATUS Destroy() override;
    GXSTATUS GetProperty(uint32_t Id, void* pValue, size_t Size, size_t* pLength) override;
    GXSTATUS SetProperty(uint32_t Id, const void* pValue, size_t Size) override;
    GXSTATUS GetAddress(sockaddr* pAddress) override;
    GXSTATUS GetType(Types* pType) override;
    GXSTATUS AllocResources(uint32_t MaxNrBuffers, size_t MaxDataSize, uint32_t PacketSize, uint32_t ReceiveWindowSize,
                            bool ExtendedId) override;
    GXSTATUS FreeResources() override;
    GXSTATUS AttachBuffer(void* pLeader, size_t LeaderSize, void* pData, size_t DataSize, void* pTrailer,
                          size_t TrailerSize, void* pUserContext, AttachedBuffer** ppBuffer) override;
    GXSTATUS RetrieveBuffer(void** ppUserContext, AcquisitionResult* pResult) override;
    GXSTATUS RegisterWaitObject(WaitObject_t WaitObject) override;
    GXSTATUS Flush() override;

    // Datagrams refused before reassembly: too long for the receive area, or
    // from another source than the camera.
    uint32_t OversizeDatagrams() const { return m_OversizeDatagrams.load(); }
    uint32_t ForeignDatagrams() const { return m_ForeignDatagrams.load(); }

    // The PACKETRESEND command for a request; the request id comes from the
    // process-wide counter of its form.
    static std::vector<uint8_t> BuildResendCommand(uint16_t StreamChannelIndex, uint64_t BlockId, bool ExtendedId,
                                                   uint32_t FirstPacketId, uint32_t LastPacketId);

private:
    class CBufferContext;
    struct CReceiveBatch;
    class CGvspReceiveThread : public Posix::CThread {
    public:
        explicit CGvspReceiveThread(CStreamGrabberSocket* pParent) : m_pParent(pParent) {}

    protected:
        GXSTATUS Run() override;

    private:
        CStreamGrabberSocket* m_pParent;
    };

    CStreamGrabberSocket(uint16_t StreamChannelIndex, const sockaddr_in& CameraAddr);
    ~CStreamGrabberSocket() override;

    GXSTATUS Open(const sockaddr_in& InterfaceAddr, const sockaddr_in& MulticastAddr);
    GXSTATUS ReceiveLoop();
    // Reads and drops every datagram waiting in the socket; returns how many.
    static unsigned DrainSocket(void* pContext, int64_t* pEndNs);
    static void OnResendRequest(uint64_t BlockId, int ExtendedId, uint32_t FirstPacketId, uint32_t LastPacketId,
                                void* pContext);

    std::atomic<uint32_t> m_GenerationCount{0};
    CSocket m_Socket;
    GVSP_STREAM* m_pStream = nullptr;
    CGvspReceiveThread m_GvspReceiveThread;
    std::atomic<bool> m_bStopReceiveThread{false};
    std::atomic<uint32_t> m_ReceiveThreadWaitTimeout_ms{20};
    sockaddr_in m_CameraAddr;
    uint16_t m_StreamChannelIndex;
    std::atomic<uint32_t> m_OversizeDatagrams{0};
    std::atomic<uint32_t> m_ForeignDatagrams{0};
    // The receive thread's areas, one per datagram of a batch, sized from the
    // packet size by AllocResources.
    std::unique_ptr<uint8_t[]> m_pReceiveAreas;
    size_t m_ReceiveAreaSize = 0;
};
}  // namespace GxImp
