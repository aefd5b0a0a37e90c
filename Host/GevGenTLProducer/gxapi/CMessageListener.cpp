#include "CMessageListener.h"

#include "GvcpTypes.h"
#include "GxTrace.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace GxImp {
namespace {
constexpr uint32_t kTrace = GX_TRACE_MESSAGE;
}  // namespace

GXSTATUS CMessageListener::Create(const sockaddr* pCameraAddr, const sockaddr* pInterfaceAddr,
                                  CMessageListener** ppListener) {
    if (!ppListener) return GX_E_INVALID_PARAMETER;
    *ppListener = nullptr;
    if ((pCameraAddr && pCameraAddr->sa_family != AF_INET) || (pInterfaceAddr && pInterfaceAddr->sa_family != AF_INET))
        return GX_E_IPV4_ONLY;
    CMessageListener* listener = new (std::nothrow) CMessageListener();
    if (!listener) return GX_E_NO_RESOURCES;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (pInterfaceAddr) {
        std::memcpy(&local, pInterfaceAddr, sizeof local);
        local.sin_port = 0;  // any free port
    }
    const GXSTATUS status = listener->Open(reinterpret_cast<const sockaddr*>(&local));
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to open GVCP Listener. Status = 0x%08X.", status);
        delete listener;
        return status;
    }
    if (pCameraAddr) listener->m_CameraAddr = reinterpret_cast<const sockaddr_in*>(pCameraAddr)->sin_addr;
    *ppListener = listener;
    return GX_STATUS_SUCCESS;
}

CMessageListener::CMessageListener() : m_QueueHead(0), m_QueueCount(0), m_WaitObject(nullptr), m_Allocated(false) {
    m_CameraAddr.s_addr = htonl(INADDR_NONE);
}

CMessageListener::~CMessageListener() {
    // The pump must be gone before the members it uses.
    const GXSTATUS status = Stop();
    if (status != GX_STATUS_SUCCESS) std::printf("Soft assertion failed: message pump stop returned 0x%08X\n", status);
}

GXSTATUS CMessageListener::Destroy() {
    delete this;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CMessageListener::GetAddress(sockaddr* pAddress) {
    const GXSTATUS status = CGvcpListener::GetAddress(pAddress);
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to retrieve socket address. Status = 0x%08X.", status);
        return status;
    }
    // Bound to every interface: the device needs the one address through which it
    // reaches us, which is the source address of a route to the device.
    sockaddr_in* local = reinterpret_cast<sockaddr_in*>(pAddress);
    if (local->sin_addr.s_addr == htonl(INADDR_ANY) && m_CameraAddr.s_addr != htonl(INADDR_NONE)) {
        const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe >= 0) {
            sockaddr_in camera{};
            camera.sin_family = AF_INET;
            camera.sin_port = htons(GVCP_PORT);
            camera.sin_addr = m_CameraAddr;
            sockaddr_in source{};
            socklen_t length = sizeof source;
            if (connect(probe, reinterpret_cast<const sockaddr*>(&camera), sizeof camera) == 0 &&
                getsockname(probe, reinterpret_cast<sockaddr*>(&source), &length) == 0)
                local->sin_addr = source.sin_addr;
            close(probe);
        }
    }
    return GX_STATUS_SUCCESS;
}

GXSTATUS CMessageListener::AllocResources(uint32_t NrBuffers) {
    {
        Posix::CLock lock(m_CriticalSection);
        if (m_Allocated || IsRunning()) return GX_E_INTERNAL;
        if (NrBuffers == 0) return GX_E_INVALID_PARAMETER;
        try {
            m_Buffers.assign(NrBuffers, MessageBuffer{});
            m_Queue.assign(NrBuffers, 0);
            m_FreeBuffers.clear();
            m_FreeBuffers.reserve(NrBuffers);
            for (size_t i = NrBuffers; i-- > 0;) m_FreeBuffers.push_back(i);
        } catch (const std::bad_alloc&) {
            m_Buffers.clear();
            m_Queue.clear();
            m_FreeBuffers.clear();
            return GX_E_NO_RESOURCES;
        }
        m_QueueHead = 0;
        m_QueueCount = 0;
        Connect(m_CameraAddr);
        m_Allocated = true;
    }
    const GXSTATUS status = Start();
    if (status != GX_STATUS_SUCCESS) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Failed to create event message pumper thread. Status = 0x%08X.", status);
        Posix::CLock lock(m_CriticalSection);
        Disconnect();
        m_Buffers.clear();
        m_Queue.clear();
        m_FreeBuffers.clear();
        m_Allocated = false;
    }
    return status;
}

GXSTATUS CMessageListener::FreeResources() {
    // The pump is joined without the lock: it takes the lock to store a message.
    const GXSTATUS status = Stop();
    if (status != GX_STATUS_SUCCESS) return status;
    Posix::CLock lock(m_CriticalSection);
    if (m_QueueCount) ResetWaitObject(m_WaitObject);
    m_QueueHead = 0;
    m_QueueCount = 0;
    m_Queue.clear();
    m_FreeBuffers.clear();
    m_Buffers.clear();
    Disconnect();
    m_Allocated = false;
    return GX_STATUS_SUCCESS;
}

GXSTATUS CMessageListener::GetNextMessage(void* pBuffer, size_t BufSize, size_t* pLength) {
    Posix::CLock lock(m_CriticalSection);
    if (!m_QueueCount) return GX_STATUS_FALSE;
    const size_t index = QueueFront();
    const MessageBuffer& message = m_Buffers[index];
    if (pLength) *pLength = message.size;
    if (!pBuffer || BufSize < message.size) return GX_E_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, message.bytes, message.size);
    QueuePop();
    m_FreeBuffers.push_back(index);  // within the capacity reserved for the pool
    if (!m_QueueCount) ResetWaitObject(m_WaitObject);
    return GX_STATUS_SUCCESS;
}

GXSTATUS CMessageListener::RegisterWaitObject(Gx::WaitObject_t WaitObject) {
    Posix::CLock lock(m_CriticalSection);
    m_WaitObject = WaitObject;
    if (m_WaitObject && m_QueueCount) SignalWaitObject(m_WaitObject);
    return GX_STATUS_SUCCESS;
}

size_t CMessageListener::QueuedCount() {
    Posix::CLock lock(m_CriticalSection);
    return m_QueueCount;
}

size_t CMessageListener::FreeCount() {
    Posix::CLock lock(m_CriticalSection);
    return m_FreeBuffers.size();
}

void CMessageListener::HandleRequest(const uint8_t* request, size_t size, const uint8_t** ppResponse,
                                     size_t* pResponseSize) {
    const uint16_t command = uint16_t(uint16_t(request[2]) << 8 | request[3]);
    if (command != GEV_EVENT_CMD && command != GEV_EVENTDATA_CMD) {
        GX_TRACE(kTrace, GX_TRACE_FAILURE, "Invalid request %hu at message channel.", command);
        return;
    }
    *ppResponse = AllocResponse(request, GVCP_HEADER_SIZE);
    *pResponseSize = GVCP_HEADER_SIZE;
    StoreMessage(request, size);
}

void CMessageListener::StoreMessage(const uint8_t* message, size_t size) {
    Posix::CLock lock(m_CriticalSection);
    if (m_FreeBuffers.empty()) {
        GX_TRACE(kTrace, GX_TRACE_WARNING, "No free message buffer: event message dropped.");
        return;
    }
    const size_t index = m_FreeBuffers.back();
    m_FreeBuffers.pop_back();
    MessageBuffer& buffer = m_Buffers[index];
    buffer.size = size < MaxMessageSize ? size : MaxMessageSize;
    std::memcpy(buffer.bytes, message, buffer.size);
    const bool wasEmpty = m_QueueCount == 0;
    QueuePush(index);
    if (wasEmpty && m_WaitObject) SignalWaitObject(m_WaitObject);
}
void CMessageListener::QueuePop() {
    m_QueueHead = (m_QueueHead + 1) % m_Queue.size();
    --m_QueueCount;
}

void CMessageListener::QueuePush(size_t index) {
    m_Queue[(m_QueueHead + m_QueueCount) % m_Queue.size()] = index;
    ++m_QueueCount;
}
}  // namespace GxImp

GXSTATUS Gx::MessageListener::Create(const sockaddr* pCameraAddr, const sockaddr* pInterfaceAddr,
                                     MessageListener** ppListener) {
    if (!ppListener) return GX_E_INVALID_PARAMETER;
    GxImp::CMessageListener* listener = nullptr;
    const GXSTATUS status = GxImp::CMessageListener::Create(pCameraAddr, pInterfaceAddr, &listener);
    *ppListener = listener;
    return status;
}
