// EVENT_REMOTE_DEVICE of a device: hands out the raw device event messages of the
// device's event stream, which it holds weakly.
#ifndef GENTLPRODUCERBASE_EVENTFEATUREDEVEVENT_H
#define GENTLPRODUCERBASE_EVENTFEATUREDEVEVENT_H

#include <GenTLProducerBase/DefaultEvent.h>

#include <boost/weak_ptr.hpp>

class CEventFeatureDevEvent : public CDefaultEvent {
public:
    // Selector of GetEventData for the byte count of the value.
    static const EVENT_DATA_INFO_CMD cEventDataValueSize = 1000;

    CEventFeatureDevEvent() {}
    ~CEventFeatureDevEvent() override;

    GC_ERROR Initialize(const boost::weak_ptr<ICameraEventStream>& pEventStream, const WaitObject_t* waitObjects,
                        size_t count);
    void Destroy() override;
    GC_ERROR GetDataFromQueue(void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    GC_ERROR Flush() override;

private:
    // Events of this kind are always initialised with their source.
    using CDefaultEvent::Initialize;
    boost::shared_ptr<ICameraEventStream> Source();

    boost::mutex m_sourceLock;  // guards only the pointer copy
    boost::weak_ptr<ICameraEventStream> m_pMyStream;
};

#endif
