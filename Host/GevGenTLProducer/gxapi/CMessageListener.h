#pragma once
// Message listener: a GVCP command server that stores the camera's EVENT and
// EVENTDATA commands in a fixed pool of buffers, queued oldest first.

#include "CriticalSection.h"
#include "GvcpListener.h"
#include "MessageListener.h"

#include <cstdint>
#include <vector>

#include <netinet/in.h>

namespace GxImp {
class CMessageListener : public Gx::MessageListener, public CGvcpListener {
public:
    static GXSTATUS Create(const sockaddr* pCameraAddr, const sockaddr* pInterfaceAddr, CMessageListener** ppListener);

    GXSTATUS Destroy() override;
    GXSTATUS GetAddress(sockaddr* pAddress) override;
    GXSTATUS AllocResources(uint32_t NrBuffers) override;
    GXSTATUS FreeResources() override;
    GXSTATUS GetNextMessage(void* pBuffer, size_t BufSize, size_t* pLength) override;
    GXSTATUS RegisterWaitObject(Gx::WaitObject_t WaitObject) override;

    // Messages waiting and free buffers (for tests and traces).
    size_t QueuedCount();
    size_t FreeCount();

protected:
    void HandleRequest(const uint8_t* request, size_t size, const uint8_t** ppResponse, size_t* pResponseSize) override;

private:
    struct MessageBuffer {
        size_t size;
        uint8_t bytes[MaxMessageSize];
    };

    CMessageListener();
    ~CMessageListener() override;
    void StoreMessage(const uint8_t* message, size_t size);
    // The queue is a ring over the buffer indices, sized with the pool, so the pump
    // never allocates.
    size_t QueueFront() const { return m_Queue[m_QueueHead]; }
    void QueuePop();
    void QueuePush(size_t index);

    RecursiveCriticalSection_t m_CriticalSection;
    in_addr m_CameraAddr;
    std::vector<MessageBuffer> m_Buffers;
    std::vector<size_t> m_FreeBuffers;
    std::vector<size_t> m_Queue;
    size_t m_QueueHead;
    size_t m_QueueCount;
    Gx::WaitObject_t m_WaitObject;
    bool m_Allocated;
};
}  // namespace GxImp
