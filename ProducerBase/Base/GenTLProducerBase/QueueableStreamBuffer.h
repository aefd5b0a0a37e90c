// A buffer record that can sit in one of its data stream's queues.
#ifndef GENTLPRODUCERBASE_QUEUEABLESTREAMBUFFER_H
#define GENTLPRODUCERBASE_QUEUEABLESTREAMBUFFER_H

#include <GenTLProducerBase/IntrusiveQueue.h>
#include <GenTLProducerBase/ModuleInterfaces.h>

#include <boost/shared_ptr.hpp>

class CQueueableStreamBuffer;
typedef CIntrusiveQueue<CQueueableStreamBuffer, CIntrusiveQueueEvent> StreamQueue_t;

class CQueueableStreamBuffer : public IStreamBuffer {
public:
    explicit CQueueableStreamBuffer(size_t contextIndex)
        : next(nullptr), previous(nullptr), pQueue(nullptr), m_contextIndex(contextIndex) {}
    CQueueableStreamBuffer(const CQueueableStreamBuffer&) = delete;
    CQueueableStreamBuffer& operator=(const CQueueableStreamBuffer&) = delete;

    // Announce: take the given memory or, for a null buffer, allocate iSize bytes.
    virtual GC_ERROR Initialize(size_t iSize, void* pBuffer, void* pPrivate) = 0;
    // Revoke: forget (and free own) memory and reset the delivered data.
    virtual void Destroy() = 0;
    virtual GC_ERROR GetBufferInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) = 0;
    virtual GC_ERROR GetBufferChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) = 0;
    virtual GC_ERROR GetNumBufferParts(uint32_t* piNumParts) = 0;
    virtual GC_ERROR GetBufferPartInfo(uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType,
                                       void* pBuffer, size_t* piSize) = 0;
    virtual void* GetBuffer() = 0;
    virtual void* GetUserPrivate() = 0;
    virtual bool IsOwnBuffer() = 0;
    // Clears the delivered-data fields before the record is filled again.
    virtual void ResetData() = 0;
    GenTLHandle_t GetGenTLModuleHandle() override = 0;
    void SetGenTLModuleHandle(GenTLHandle_t hThis) override = 0;

    size_t GetContextIndex() const { return m_contextIndex; }
    StreamQueue_t* GetQueue() const { return pQueue; }

    // Queue links, maintained only by CIntrusiveQueue.
    CQueueableStreamBuffer* next;
    CQueueableStreamBuffer* previous;
    StreamQueue_t* pQueue;

protected:
    const size_t m_contextIndex;
};

typedef boost::shared_ptr<CQueueableStreamBuffer> QueueableStreamBufferPtrT;

#endif
