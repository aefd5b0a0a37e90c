#pragma once
// A small GVCP command server on one UDP socket: serves commands of its peer on a
// pump thread, acknowledges them and answers a repeated request from the stored
// acknowledge. Datagrams from any other host are dropped unanswered. The pump is
// stopped through a pipe it polls, so a stop request can never be lost in a full
// socket buffer or be forged by a datagram.

#include "GxTypes.h"
#include "Socket.h"
#include "Thread.h"

#include "WaitObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <netinet/in.h>

namespace GxImp {
class CGvcpListener {
public:
    static constexpr size_t cMaxDatagramSize = 576;
    static constexpr uint32_t cReceiveTimeout_ms = 250;

    CGvcpListener();
    virtual ~CGvcpListener();
    CGvcpListener(const CGvcpListener&) = delete;
    CGvcpListener& operator=(const CGvcpListener&) = delete;

    // Opens the socket bound to the address (0.0.0.0 port 0 for null).
    GXSTATUS Open(const sockaddr* address);
    GXSTATUS Close();
    GXSTATUS GetAddress(sockaddr* address) const;

    // Only datagrams from this IPv4 address are served; no acknowledge is stored yet.
    // Call while the pump is stopped.
    void Connect(in_addr peer);
    void Disconnect();
    bool IsConnected(in_addr address) const;

    // Starts and stops the pump thread. Stop is idempotent.
    GXSTATUS Start();
    GXSTATUS Stop();
    bool IsRunning() const { return m_Pumper.IsStarted(); }

protected:
    // Serves one command of the peer (header checked, Length clamped to the bytes
    // received). Returns the acknowledge to send in *ppResponse, or null for none.
    virtual void HandleRequest(const uint8_t* request, size_t size, const uint8_t** ppResponse,
                               size_t* pResponseSize) = 0;

    // The acknowledge header for a request in the response buffer (Status 0,
    // Acknowledge = command + 1, Length = size - 8, AckId = ReqId); null when the
    // request asks for none. Size is 8..576.
    const uint8_t* AllocResponse(const uint8_t* request, size_t size);

private:
    class CPumper : public Posix::CThread {
    public:
        explicit CPumper(CGvcpListener* owner) : m_owner(owner) {}

    protected:
        GXSTATUS Run() override { return m_owner->Listen(); }

    private:
        CGvcpListener* m_owner;
    };

    GXSTATUS Listen();
    void ProcessRequest(size_t size, const sockaddr_in& sender);
    GXSTATUS SendResponse(const uint8_t* response, size_t size, const sockaddr_in& destination);

    CSocket m_Socket;
    CPumper m_Pumper;
    WaitObject_t m_StopObject;  // set to end the pump
    in_addr m_Peer;             // INADDR_NONE when not connected
    uint16_t m_MostRecentReqId;
    bool m_HaveMostRecentResponse;
    size_t m_MostRecentResponseSize;
    uint8_t m_RequestBuffer[cMaxDatagramSize];
    uint8_t m_ResponseBuffer[cMaxDatagramSize];
    uint8_t m_MostRecentResponseBuffer[cMaxDatagramSize];
};
}  // namespace GxImp
