#include <GenTLProducerBase/EventNewBuffer.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include <boost/thread/lock_guard.hpp>

#include <cstring>

CEventNewBuffer::~CEventNewBuffer() {
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        m_pMyStream.reset();
    }
    DestroyInternal();
}

GC_ERROR CEventNewBuffer::Initialize(const boost::weak_ptr<IStream>& pStream, const WaitObject_t* waitObjects,
                                     size_t count) {
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        m_pMyStream = pStream;
    }
    return CDefaultEvent::Initialize(waitObjects, count);
}

void CEventNewBuffer::Destroy() {
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        m_pMyStream.reset();
    }
    DestroyInternal();
}

boost::shared_ptr<IStream> CEventNewBuffer::Stream() {
    boost::weak_ptr<IStream> weak;
    {
        boost::lock_guard<boost::mutex> l(m_sourceLock);
        weak = m_pMyStream;
    }
    return weak.lock();
}

GC_ERROR CEventNewBuffer::GetDataFromQueue(void* pBuffer, size_t* piSize) {
    const boost::shared_ptr<IStream> stream = Stream();
    if (!stream) return GC_ERR_NOT_INITIALIZED;
    return stream->GetFilledBuffer(pBuffer, piSize);
}

GC_ERROR CEventNewBuffer::Flush() {
    const boost::shared_ptr<IStream> stream = Stream();
    if (!stream) return GC_ERR_NOT_INITIALIZED;
    return stream->FlushQueue(ACQ_QUEUE_OUTPUT_DISCARD);
}

GC_ERROR CEventNewBuffer::GetInfo(EVENT_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    const boost::shared_ptr<IStream> stream = Stream();
    if (!stream) return GC_ERR_NOT_INITIALIZED;
    switch (iInfoCmd) {
        case EVENT_EVENT_TYPE:
            return SetInt(piType, pBuffer, piSize, EVENT_NEW_BUFFER, "EVENT_EVENT_TYPE");
        case EVENT_NUM_IN_QUEUE:
            return stream->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, piType, pBuffer, piSize);
        case EVENT_NUM_FIRED:
            return SetInt64(piType, pBuffer, piSize, m_nFired.load(), "EVENT_NUM_FIRED");
        case EVENT_SIZE_MAX:
            return SetSIZET(piType, pBuffer, piSize, sizeof(S_EVENT_NEW_BUFFER), "EVENT_SIZE_MAX");
        case EVENT_INFO_DATA_SIZE_MAX:
            return SetSIZET(piType, pBuffer, piSize, sizeof(void*), "EVENT_INFO_DATA_SIZE_MAX");
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CEventNewBuffer::GetDataInfo(const void* pInBuffer, size_t iInSize, EVENT_DATA_INFO_CMD iInfoCmd,
                                      INFO_DATATYPE* piType, void* pOutBuffer, size_t* piOutSize) {
    if (!pInBuffer || iInSize < sizeof(void*)) return GC_ERR_INVALID_PARAMETER;
    const uint8_t* in = static_cast<const uint8_t*>(pInBuffer);
    void* handle = nullptr;
    std::memcpy(&handle, in, sizeof(handle));
    switch (iInfoCmd) {
        case EVENT_DATA_ID:
            return SetPointer(piType, pOutBuffer, piOutSize, handle, "-");
        case EVENT_DATA_VALUE: {
            // The user pointer is the second half of the record: never read past the input.
            if (iInSize < sizeof(S_EVENT_NEW_BUFFER)) return GC_ERR_INVALID_PARAMETER;
            void* user = nullptr;
            std::memcpy(&user, in + sizeof(void*), sizeof(user));
            return SetPointer(piType, pOutBuffer, piOutSize, user, "-");
        }
        case EVENT_DATA_NUMID:
            return SetInt64(piType, pOutBuffer, piOutSize, reinterpret_cast<uint64_t>(handle), "EVENT_DATA_NUMID");
        default:
            return NotAnswered(piType, piOutSize);
    }
}
