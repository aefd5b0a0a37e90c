#pragma once
// The host end of a device's message channel: receives the device's EVENT and
// EVENTDATA commands, acknowledges them and queues them for a consumer, setting a
// wait object while messages wait.

#include "GxTypes.h"
#include "WaitObject.h"

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

namespace Gx {
typedef ::WaitObject_t WaitObject_t;

class MessageListener {
public:
    // Largest stored message: the command header and up to 540 body bytes.
    static constexpr size_t MaxMessageSize = 548;

    // Binds a UDP socket to the interface address (null: 0.0.0.0, any port). Only
    // messages from the camera's IPv4 address are accepted (null camera: none).
    static GXSTATUS Create(const sockaddr* pCameraAddr, const sockaddr* pInterfaceAddr, MessageListener** ppListener);

    // Stops the pump if it runs and deletes the listener.
    virtual GXSTATUS Destroy() = 0;
    // The socket's bound local address, to be written to the device.
    virtual GXSTATUS GetAddress(sockaddr* pAddress) = 0;
    // Allocates the message buffers and starts serving the camera.
    virtual GXSTATUS AllocResources(uint32_t NrBuffers) = 0;
    // Stops serving, empties the queue and frees the buffers.
    virtual GXSTATUS FreeResources() = 0;
    // Copies the oldest message (header included) and removes it. An empty queue gives
    // GX_STATUS_FALSE; a buffer smaller than the message gives GX_E_BUFFER_TOO_SMALL
    // with the message kept and its size in *pLength.
    virtual GXSTATUS GetNextMessage(void* pBuffer, size_t BufSize, size_t* pLength) = 0;
    // Set while messages wait, including messages that arrived before the call.
    virtual GXSTATUS RegisterWaitObject(WaitObject_t WaitObject) = 0;

protected:
    ~MessageListener() = default;
};
}  // namespace Gx
