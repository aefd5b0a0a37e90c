// EVENT_NEW_BUFFER of a data stream: delivers the oldest filled buffer as an
// S_EVENT_NEW_BUFFER (buffer handle, user pointer). Holds its stream weakly, so a
// waiting thread never keeps a closed stream's buffers alive by accident nor touches a
// freed one.
#ifndef GENTLPRODUCERBASE_EVENTNEWBUFFER_H
#define GENTLPRODUCERBASE_EVENTNEWBUFFER_H

#include <GenTLProducerBase/DefaultEvent.h>

#include <boost/weak_ptr.hpp>

class CEventNewBuffer : public CDefaultEvent {
public:
    CEventNewBuffer() {}
    ~CEventNewBuffer() override;

    GC_ERROR Initialize(const boost::weak_ptr<IStream>& pStream, const WaitObject_t* waitObjects, size_t count);
    void Destroy() override;
    GC_ERROR GetDataFromQueue(void* pBuffer, size_t* piSize) override;
    GC_ERROR GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                         void* pOutBuffer, size_t* piOutSize) override;
    GC_ERROR Flush() override;

private:
    // Events of this kind are always initialised with their source.
    using CDefaultEvent::Initialize;
    boost::shared_ptr<IStream> Stream();

    boost::mutex m_sourceLock;  // guards only the pointer copy, never held across a call
    boost::weak_ptr<IStream> m_pMyStream;
};

#endif
