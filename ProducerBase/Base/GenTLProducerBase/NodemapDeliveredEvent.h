// EVENT_MODULE of a device: a queue of module-event records (8-byte header, then the
// payload zero-filled to the maximum payload size), used for the device-lost notification.
#ifndef GENTLPRODUCERBASE_NODEMAPDELIVEREDEVENT_H
#define GENTLPRODUCERBASE_NODEMAPDELIVEREDEVENT_H

#include <GenTLProducerBase/DefaultEvent.h>

#include <boost/thread/recursive_mutex.hpp>

#include <deque>
#include <vector>

class CNodemapDeliveredEvent : public CDefaultEvent {
public:
#pragma pack(push, 1)
    struct SNodemapDeliveredEventData {
        int32_t HeaderMagic;
        int32_t EventID;
    };
#pragma pack(pop)
    static const int32_t EventNodemapDeliveredEventDataHeaderMagic = int32_t(0x84F29E31u);
    static const uint64_t EventSelectorDeviceLostValue = 1234;

    explicit CNodemapDeliveredEvent(size_t maxEventDataPayloadSize);
    ~CNodemapDeliveredEvent() override;

    // GC_ERR_RESOURCE_IN_USE on a second call; GC_ERR_ERROR when no wait object can be made.
    GC_ERROR Initialize();
    // Queues one record; a payload above the maximum is dropped.
    void AddDataToQueue(int32_t eventID, const void* pData, size_t size);
    void ClearQueue();
    size_t GetNumInQueue();

    void Destroy() override;
    GC_ERROR GetDataFromQueue(void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    GC_ERROR Flush() override;

private:
    using CDefaultEvent::Initialize;

    std::deque<std::vector<uint8_t>> m_queue;
    const size_t m_maxEvenDataPayloadSize;
    boost::recursive_mutex m_queueLock;
    WaitObject_t m_waitObjectForEvenDataQueue;
    bool m_bQueueInitialized;
    bool m_bDestroyed;
};

#endif
