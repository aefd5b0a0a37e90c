#include <GenTLProducerBase/NodemapDeliveredEvent.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include <boost/thread/lock_guard.hpp>

#include <cstring>

typedef boost::lock_guard<boost::recursive_mutex> QueueGuard;

CNodemapDeliveredEvent::CNodemapDeliveredEvent(size_t maxEventDataPayloadSize)
    : m_maxEvenDataPayloadSize(maxEventDataPayloadSize),
      m_waitObjectForEvenDataQueue(nullptr),
      m_bQueueInitialized(false),
      m_bDestroyed(false) {}

CNodemapDeliveredEvent::~CNodemapDeliveredEvent() {
    {
        QueueGuard l(m_queueLock);
        m_queue.clear();
        m_bDestroyed = true;
    }
    DestroyInternal();
    if (m_waitObjectForEvenDataQueue) CloseWaitObject(m_waitObjectForEvenDataQueue);
    m_waitObjectForEvenDataQueue = nullptr;
}

GC_ERROR CNodemapDeliveredEvent::Initialize() {
    QueueGuard l(m_queueLock);
    if (m_bQueueInitialized) return GC_ERR_RESOURCE_IN_USE;
    m_waitObjectForEvenDataQueue = CreateWaitObject(0);
    if (!m_waitObjectForEvenDataQueue) return GC_ERR_ERROR;
    const GC_ERROR r = CDefaultEvent::Initialize(&m_waitObjectForEvenDataQueue, 1);
    if (r != GC_ERR_SUCCESS) {
        CloseWaitObject(m_waitObjectForEvenDataQueue);
        m_waitObjectForEvenDataQueue = nullptr;
        return r;
    }
    m_bQueueInitialized = true;
    return GC_ERR_SUCCESS;
}

void CNodemapDeliveredEvent::AddDataToQueue(int32_t eventID, const void* pData, size_t size) {
    QueueGuard l(m_queueLock);
    if (m_bDestroyed || size > m_maxEvenDataPayloadSize || (size && !pData)) return;
    std::vector<uint8_t> record(sizeof(SNodemapDeliveredEventData) + m_maxEvenDataPayloadSize, 0);
    const SNodemapDeliveredEventData header = {EventNodemapDeliveredEventDataHeaderMagic, eventID};
    std::memcpy(record.data(), &header, sizeof(header));
    if (size) std::memcpy(record.data() + sizeof(header), pData, size);
    m_queue.push_back(std::move(record));
    SignalWaitObject(m_waitObjectForEvenDataQueue);
}

void CNodemapDeliveredEvent::ClearQueue() {
    QueueGuard l(m_queueLock);
    m_queue.clear();
    ResetWaitObject(m_waitObjectForEvenDataQueue);
}

size_t CNodemapDeliveredEvent::GetNumInQueue() {
    QueueGuard l(m_queueLock);
    return m_queue.size();
}

void CNodemapDeliveredEvent::Destroy() {
    Kill();
    {
        QueueGuard l(m_queueLock);
        m_bDestroyed = true;
        ClearQueue();
    }
    DestroyInternal();
    // The queue's pipe stays open until the destructor: a waiting thread may still poll it.
}

GC_ERROR CNodemapDeliveredEvent::GetDataFromQueue(void* pBuffer, size_t* piSize) {
    QueueGuard l(m_queueLock);
    if (!piSize) return GC_ERR_INVALID_PARAMETER;
    if (m_queue.empty()) return GC_ERR_NOT_AVAILABLE;
    const std::vector<uint8_t>& oldest = m_queue.front();
    if (!pBuffer) {
        *piSize = oldest.size();
        return GC_ERR_SUCCESS;
    }
    if (*piSize < oldest.size()) return GC_ERR_BUFFER_TOO_SMALL;
    std::memcpy(pBuffer, oldest.data(), oldest.size());
    *piSize = oldest.size();
    m_queue.pop_front();
    if (m_queue.empty()) ResetWaitObject(m_waitObjectForEvenDataQueue);
    return GC_ERR_SUCCESS;
}

GC_ERROR CNodemapDeliveredEvent::Flush() {
    ClearQueue();
    return GC_ERR_SUCCESS;
}

GC_ERROR CNodemapDeliveredEvent::GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                         size_t* piSize) {
    switch (iInfoCmd) {
        case EVENT_EVENT_TYPE:
            return SetInt(piType, pBuffer, piSize, EVENT_MODULE, "EVENT_EVENT_TYPE");
        case EVENT_NUM_IN_QUEUE:
            return SetSIZET(piType, pBuffer, piSize, GetNumInQueue(), "EVENT_NUM_IN_QUEUE");
        case EVENT_NUM_FIRED:
            return SetInt64(piType, pBuffer, piSize, m_nFired.load(), "EVENT_NUM_FIRED");
        case EVENT_SIZE_MAX:
            return SetSIZET(piType, pBuffer, piSize, sizeof(SNodemapDeliveredEventData) + m_maxEvenDataPayloadSize,
                            "EVENT_SIZE_MAX");
        case EVENT_INFO_DATA_SIZE_MAX:
            return SetSIZET(piType, pBuffer, piSize, m_maxEvenDataPayloadSize, "EVENT_INFO_DATA_SIZE_MAX");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CNodemapDeliveredEvent::GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                             INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    // A record starts with its 8-byte header; nothing past the input is ever read.
    if (!pInBuffer || iInSize < sizeof(SNodemapDeliveredEventData)) return GC_ERR_INVALID_PARAMETER;
    SNodemapDeliveredEventData header;
    std::memcpy(&header, pInBuffer, sizeof(header));
    if (header.HeaderMagic != EventNodemapDeliveredEventDataHeaderMagic) return GC_ERR_INVALID_BUFFER;
    switch (iInfoCmd) {
        case EVENT_DATA_ID:
            return SetInt(piType, pOutBuffer, piOutSize, header.EventID, "EVENT_DATA_ID");
        case EVENT_DATA_VALUE: {
            const size_t available = iInSize - sizeof(header);
            const size_t count = available < m_maxEvenDataPayloadSize ? available : m_maxEvenDataPayloadSize;
            return SetBuffer(piType, pOutBuffer, piOutSize, static_cast<const uint8_t*>(pInBuffer) + sizeof(header),
                             count);
        }
        case EVENT_DATA_NUMID:
            return SetInt64(piType, pOutBuffer, piOutSize, static_cast<uint64_t>(int64_t(header.EventID)),
                            "EVENT_DATA_NUMID");
        default:
            return NotAnswered(piType, piOutSize);
    }
}
