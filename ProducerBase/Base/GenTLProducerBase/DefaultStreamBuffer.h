// The framework's announced-buffer record: memory, the consumer's private pointer and
// the delivered-data fields behind DSGetBufferInfo and DSGetBufferPartInfo. Transports
// derive their records from it and fill the fields when a buffer completes.
#ifndef GENTLPRODUCERBASE_DEFAULTSTREAMBUFFER_H
#define GENTLPRODUCERBASE_DEFAULTSTREAMBUFFER_H

#include <GenTLProducerBase/MultiPartInfo.h>
#include <GenTLProducerBase/QueueableStreamBuffer.h>

#include <string>

enum BUFFER_INFO_KVL_CMD_LIST { BUFFER_INFO_KVL_XAPI_ERROR_CODE = 1001, BUFFER_INFO_KVL_XAPI_ERROR_MSG = 1002 };

class CDefaultStreamBuffer : public CQueueableStreamBuffer {
public:
    CDefaultStreamBuffer(size_t contextIndex, GenTLHandle_t hParent);
    ~CDefaultStreamBuffer() override;

    GC_ERROR Initialize(size_t iSize, void* pBuffer, void* pPrivate) override;
    void Destroy() override;
    GC_ERROR GetBufferInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) override;
    GC_ERROR GetBufferChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) override;
    GC_ERROR GetNumBufferParts(uint32_t* piNumParts) override;
    GC_ERROR GetBufferPartInfo(uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                               size_t* piSize) override;
    void* GetBuffer() override { return m_pBuffer; }
    void* GetUserPrivate() override { return m_pPrivate; }
    bool IsOwnBuffer() override { return m_bOwnBuffer; }
    void ResetData() override;
    GenTLHandle_t GetGenTLModuleHandle() override { return m_hThis; }
    void SetGenTLModuleHandle(GenTLHandle_t hThis) override { m_hThis = hThis; }
    GenTLHandle_t GetParentModuleHandle() override { return m_hParent; }

    // A buffer has no port and no events.
    GC_ERROR GetNumPortURLs(uint32_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortInfo(PORT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURL(char*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetPortURLInfo(uint32_t, URL_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR WritePort(uint64_t, const void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR ReadPort(uint64_t, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR Register(EVENT_TYPE, EVENT_HANDLE*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR Unregister(EVENT_TYPE) override { return GC_ERR_NOT_IMPLEMENTED; }

    void DestroyInternal();

    // Delivered-data fields; the transport fills them when a buffer completes.
    GenTLHandle_t m_hThis;
    GenTLHandle_t m_hParent;
    uint8_t* m_pBuffer;
    bool8_t m_bOwnBuffer;
    void* m_pPrivate;
    size_t m_nSize;
    size_t m_nSizeFilled;
    size_t m_nDataSize;
    uint64_t m_nAcquireDate;
    bool8_t m_bNewData;
    bool8_t m_bIncomplete;
    size_t m_nWidth;
    size_t m_nHeight;
    size_t m_nXOffset;
    size_t m_nYOffset;
    size_t m_nXPadding;
    size_t m_nYPadding;
    uint64_t m_nFrameID;
    bool8_t m_bImage;
    size_t m_nImageOffset;
    size_t m_nPayloadType;
    uint64_t m_nPixeltype;
    uint64_t m_nPixelformat_Namespace;
    int32_t m_nPixelEndianness;
    size_t m_nDeliveredLines;
    size_t m_nDeliveredChunkPayload;
    uint64_t m_nChunkLayout;
    bool8_t m_bContainsChunks;
    MultiPartInfo m_MultiPart;
    uint32_t m_nXApiErrorCode;
    std::string m_szXApiErrorMsg;
};

#endif
