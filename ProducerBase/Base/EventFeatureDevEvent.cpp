#include <GenTLProducerBase/EventFeatureDevEvent.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include <boost/thread/lock_guard.hpp>

#include <cstdio>

CEventFeatureDevEvent::~CEventFeatureDevEvent() {
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        m_pMyStream.reset();
    }
    DestroyInternal();
}

GC_ERROR CEventFeatureDevEvent::Initialize(const boost::weak_ptr<ICameraEventStream>& pEventStream,
                                           const WaitObject_t* waitObjects, size_t count) {
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        m_pMyStream = pEventStream;
    }
    return CDefaultEvent::Initialize(waitObjects, count);
}

void CEventFeatureDevEvent::Destroy() {
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        m_pMyStream.reset();
    }
    DestroyInternal();
}

boost::shared_ptr<ICameraEventStream> CEventFeatureDevEvent::Source() {
    boost::weak_ptr<ICameraEventStream> weak;
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        weak = m_pMyStream;
    }
    return weak.lock();
}

GC_ERROR CEventFeatureDevEvent::GetDataFromQueue(void* pBuffer, size_t* piSize) {
    const boost::shared_ptr<ICameraEventStream> source = Source();
    if (!source) return GC_ERR_NOT_INITIALIZED;
    return source->GetDeviceEvent(pBuffer, piSize);
}

GC_ERROR CEventFeatureDevEvent::Flush() {
    const boost::shared_ptr<ICameraEventStream> source = Source();
    if (!source) return GC_ERR_NOT_INITIALIZED;
    return source->FlushEvents();
}

GC_ERROR CEventFeatureDevEvent::GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
        case EVENT_EVENT_TYPE:
            return SetInt(piType, pBuffer, piSize, EVENT_REMOTE_DEVICE, "EVENT_EVENT_TYPE");
        case EVENT_NUM_FIRED:
            return SetInt64(piType, pBuffer, piSize, m_nFired.load(), "EVENT_NUM_FIRED");
        default:
            break;
    }
    const boost::shared_ptr<ICameraEventStream> source = Source();
    switch (iInfoCmd) {
        case EVENT_NUM_IN_QUEUE:
            if (!source) return GC_ERR_NOT_INITIALIZED;
            return SetSIZET(piType, pBuffer, piSize, source->GetEventNumInQueue(), "EVENT_NUM_IN_QUEUE");
        case EVENT_SIZE_MAX:
            if (!source) return GC_ERR_NOT_INITIALIZED;
            return SetSIZET(piType, pBuffer, piSize, source->GetEventMaxSize(iInfoCmd), "EVENT_SIZE_MAX");
        case EVENT_INFO_DATA_SIZE_MAX:
            if (!source) return GC_ERR_NOT_INITIALIZED;
            return SetSIZET(piType, pBuffer, piSize, source->GetEventMaxSize(iInfoCmd), "EVENT_INFO_DATA_SIZE_MAX");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CEventFeatureDevEvent::GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                            INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    const boost::shared_ptr<ICameraEventStream> source = Source();
    if (!source) return GC_ERR_NOT_INITIALIZED;
    if (!pInBuffer || iInSize == 0) return GC_ERR_INVALID_PARAMETER;
    switch (iInfoCmd) {
        case EVENT_DATA_ID: {
            char text[17];
            std::snprintf(text, sizeof(text), "%llx",
                          static_cast<unsigned long long>(source->GetEventData(EVENT_DATA_NUMID, pInBuffer, iInSize)));
            return SetCString(piType, pOutBuffer, piOutSize, text, "EVENT_DATA_ID");
        }
        case EVENT_DATA_VALUE: {
            // The event stream names where the value lies; never answer bytes outside the input.
            const uint8_t* begin = static_cast<const uint8_t*>(pInBuffer);
            const uint8_t* end = begin + iInSize;
            const uint8_t* value = reinterpret_cast<const uint8_t*>(
                static_cast<uintptr_t>(source->GetEventData(EVENT_DATA_VALUE, pInBuffer, iInSize)));
            uint64_t count = source->GetEventData(cEventDataValueSize, pInBuffer, iInSize);
            if (value < begin || value > end) return GC_ERR_INVALID_BUFFER;
            if (count > uint64_t(end - value)) count = uint64_t(end - value);
            return SetBuffer(piType, pOutBuffer, piOutSize, value, static_cast<size_t>(count));
        }
        case EVENT_DATA_NUMID:
            return SetInt64(piType, pOutBuffer, piOutSize, source->GetEventData(EVENT_DATA_NUMID, pInBuffer, iInSize),
                            "EVENT_DATA_NUMID");
        default:
            return NotAnswered(piType, piOutSize);
    }
}
