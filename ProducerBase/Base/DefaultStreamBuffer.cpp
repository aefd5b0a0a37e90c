#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/HandleMapper.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include <algorithm>
#include <new>

CDefaultStreamBuffer::CDefaultStreamBuffer(size_t contextIndex, GenTLHandle_t hParent)
    : CQueueableStreamBuffer(contextIndex),
      m_hThis(nullptr),
      m_hParent(hParent),
      m_pBuffer(nullptr),
      m_bOwnBuffer(false),
      m_pPrivate(nullptr),
      m_nSize(0),
      m_nXApiErrorCode(0) {
    CDefaultStreamBuffer::ResetData();
}

CDefaultStreamBuffer::~CDefaultStreamBuffer() { DestroyInternal(); }

GC_ERROR CDefaultStreamBuffer::Initialize(size_t iSize, void* pBuffer, void* pPrivate) {
    DestroyInternal();
    if (pBuffer) {
        m_pBuffer = static_cast<uint8_t*>(pBuffer);
        m_bOwnBuffer = false;
    } else {
        m_pBuffer = new (std::nothrow) uint8_t[iSize ? iSize : 1];
        if (!m_pBuffer) return GC_ERR_ERROR;
        m_bOwnBuffer = true;
    }
    m_pPrivate = pPrivate;
    m_nSize = iSize;
    return GC_ERR_SUCCESS;
}

void CDefaultStreamBuffer::Destroy() { DestroyInternal(); }

void CDefaultStreamBuffer::DestroyInternal() {
    if (m_bOwnBuffer) delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_bOwnBuffer = false;
    m_pPrivate = nullptr;
    m_nSize = 0;
    // Buffer handles never enter the handle table.
    if (m_hThis && !HandleMapper::IsSpecialStreamBufferHandle(m_hThis)) HandleMapper::RemoveStreamBuffer(m_hThis);
    m_hThis = nullptr;
    ResetData();
}

void CDefaultStreamBuffer::ResetData() {
    m_nSizeFilled = 0;
    m_nDataSize = 0;
    m_nAcquireDate = 0;
    m_bNewData = false;
    m_bIncomplete = false;
    m_nWidth = 1;
    m_nHeight = 1;
    m_nXOffset = m_nYOffset = m_nXPadding = m_nYPadding = 0;
    m_nFrameID = 0;
    m_bImage = true;
    m_nImageOffset = 0;
    m_nPayloadType = 0;
    m_nPixeltype = 0;
    m_nPixelformat_Namespace = 0;
    m_nPixelEndianness = 0;
    m_nDeliveredLines = 0;
    m_nDeliveredChunkPayload = 0;
    m_nChunkLayout = 0;
    m_bContainsChunks = false;
    m_MultiPart.Reset();
}

GC_ERROR CDefaultStreamBuffer::GetBufferInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                             size_t* piSize) {
    switch (iInfoCmd) {
        case BUFFER_INFO_TIMESTAMP:
        case BUFFER_INFO_FRAMEID:
        case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
        case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
            if (!m_bNewData) return GC_ERR_NOT_AVAILABLE;
            break;
        default:
            break;
    }
    if (m_nPayloadType == PAYLOAD_TYPE_MULTI_PART) {
        switch (iInfoCmd) {
            case BUFFER_INFO_WIDTH:
            case BUFFER_INFO_HEIGHT:
            case BUFFER_INFO_XOFFSET:
            case BUFFER_INFO_YOFFSET:
            case BUFFER_INFO_XPADDING:
            case BUFFER_INFO_PIXELFORMAT:
            case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
            case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
                return GC_ERR_NO_DATA;
            default:
                break;
        }
    }
    switch (iInfoCmd) {
        case BUFFER_INFO_BASE:
            return SetPointer(piType, pBuffer, piSize, m_pBuffer, "-");
        case BUFFER_INFO_SIZE:
            return SetSIZET(piType, pBuffer, piSize, m_nSize, "BUFFER_INFO_SIZE");
        case BUFFER_INFO_USER_PTR:
            return SetPointer(piType, pBuffer, piSize, m_pPrivate, "-");
        case BUFFER_INFO_TIMESTAMP:
            return SetInt64(piType, pBuffer, piSize, m_nAcquireDate, "BUFFER_INFO_TIMESTAMP");
        case BUFFER_INFO_NEW_DATA:
            return SetBool(piType, pBuffer, piSize, m_bNewData, "BUFFER_INFO_NEW_DATA");
        case BUFFER_INFO_IS_INCOMPLETE:
            return SetBool(piType, pBuffer, piSize, m_bIncomplete, "BUFFER_INFO_IS_INCOMPLETE");
        case BUFFER_INFO_SIZE_FILLED:
            return SetSIZET(piType, pBuffer, piSize, m_nSizeFilled, "BUFFER_INFO_SIZE_FILLED");
        case BUFFER_INFO_WIDTH:
            return SetSIZET(piType, pBuffer, piSize, m_nWidth, "BUFFER_INFO_WIDTH");
        case BUFFER_INFO_HEIGHT:
            return SetSIZET(piType, pBuffer, piSize, m_nHeight, "BUFFER_INFO_HEIGHT");
        case BUFFER_INFO_XOFFSET:
            return SetSIZET(piType, pBuffer, piSize, m_nXOffset, "BUFFER_INFO_XOFFSET");
        case BUFFER_INFO_YOFFSET:
            return SetSIZET(piType, pBuffer, piSize, m_nYOffset, "BUFFER_INFO_YOFFSET");
        case BUFFER_INFO_XPADDING:
            return SetSIZET(piType, pBuffer, piSize, m_nXPadding, "BUFFER_INFO_XPADDING");
        case BUFFER_INFO_YPADDING:
            return SetSIZET(piType, pBuffer, piSize, m_nYPadding, "BUFFER_INFO_YPADDING");
        case BUFFER_INFO_FRAMEID:
            return SetInt64(piType, pBuffer, piSize, m_nFrameID, "BUFFER_INFO_FRAMEID");
        case BUFFER_INFO_IMAGEPRESENT:
            return SetBool(piType, pBuffer, piSize, m_bImage, "BUFFER_INFO_IMAGEPRESENT");
        case BUFFER_INFO_IMAGEOFFSET:
            return SetSIZET(piType, pBuffer, piSize, m_nImageOffset, "BUFFER_INFO_IMAGEOFFSET");
        case BUFFER_INFO_PAYLOADTYPE:
            return SetSIZET(piType, pBuffer, piSize, m_nPayloadType, "BUFFER_INFO_PAYLOADTYPE");
        case BUFFER_INFO_PIXELFORMAT:
            return SetInt64(piType, pBuffer, piSize, m_nPixeltype, "BUFFER_INFO_PIXELFORMAT");
        case BUFFER_INFO_PIXELFORMAT_NAMESPACE:
            return SetInt64(piType, pBuffer, piSize, m_nPixelformat_Namespace, "BUFFER_INFO_PIXELFORMAT_NAMESPACE");
        case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
            return SetSIZET(piType, pBuffer, piSize, m_nDeliveredLines, "BUFFER_INFO_DELIVERED_IMAGEHEIGHT");
        case BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE:
            return SetSIZET(piType, pBuffer, piSize, m_nDeliveredChunkPayload,
                            "BUFFER_INFO_DELIVERED_CHUNKPAYLOADSIZE");
        case BUFFER_INFO_CHUNKLAYOUTID:
            return SetInt64(piType, pBuffer, piSize, m_nChunkLayout, "BUFFER_INFO_CHUNKLAYOUTID");
        case BUFFER_INFO_PIXEL_ENDIANNESS:
            return SetInt(piType, pBuffer, piSize, m_nPixelEndianness, "BUFFER_INFO_PIXEL_ENDIANNESS");
        case BUFFER_INFO_DATA_SIZE:
            return SetSIZET(piType, pBuffer, piSize, m_nDataSize, "BUFFER_INFO_DATA_SIZE");
        case BUFFER_INFO_CONTAINS_CHUNKDATA:
            return SetBool(piType, pBuffer, piSize, m_bContainsChunks, "BUFFER_INFO_CONTAINS_CHUNKDATA");
        case BUFFER_INFO_KVL_XAPI_ERROR_CODE:
            return SetUInt(piType, pBuffer, piSize, m_nXApiErrorCode, "BUFFER_INFO_KVL_XAPI_ERROR_CODE");
        case BUFFER_INFO_KVL_XAPI_ERROR_MSG:
            return SetString(piType, pBuffer, piSize, m_szXApiErrorMsg, "BUFFER_INFO_KVL_XAPI_ERROR_MSG");
        case BUFFER_INFO_TIMESTAMP_NS:
        case BUFFER_INFO_DATA_LARGER_THAN_BUFFER:
            return GC_ERR_NOT_IMPLEMENTED;
        default:
            return NotAnswered(piType, piSize);
    }
}

GC_ERROR CDefaultStreamBuffer::GetBufferChunkData(SINGLE_CHUNK_DATA*, size_t*) { return GC_ERR_NOT_IMPLEMENTED; }

GC_ERROR CDefaultStreamBuffer::GetNumBufferParts(uint32_t* piNumParts) {
    if (m_MultiPart.m_nNumParts == 0) return GC_ERR_NO_DATA;
    if (!piNumParts) return GC_ERR_INVALID_PARAMETER;
    *piNumParts = static_cast<uint32_t>(m_MultiPart.m_nNumParts);
    return GC_ERR_SUCCESS;
}

GC_ERROR CDefaultStreamBuffer::GetBufferPartInfo(uint32_t iPartIndex, BUFFER_PART_INFO_CMD iInfoCmd,
                                                 INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    const size_t numParts = std::min(m_MultiPart.m_nNumParts, MultiPartInfo::MAX_PARTS);
    if (numParts == 0) return GC_ERR_NO_DATA;
    if (iPartIndex >= numParts) return GC_ERR_INVALID_INDEX;
    const MultiPartInfo::Part& part = m_MultiPart.m_Part[iPartIndex];
    switch (iInfoCmd) {
        case BUFFER_PART_INFO_BASE:
            return SetPointer(piType, pBuffer, piSize, part.m_pBase, "-");
        case BUFFER_PART_INFO_DATA_SIZE:
            return SetSIZET(piType, pBuffer, piSize, part.m_nSize, "BUFFER_PART_INFO_DATA_SIZE");
        case BUFFER_PART_INFO_DATA_TYPE:
            // The standard's type for this value is SIZET.
            return SetSIZET(piType, pBuffer, piSize, static_cast<size_t>(part.m_nDataType),
                            "BUFFER_PART_INFO_DATA_TYPE");
        case BUFFER_PART_INFO_DATA_FORMAT:
            return SetInt64(piType, pBuffer, piSize, part.m_nDataFormat, "BUFFER_PART_INFO_DATA_FORMAT");
        case BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE:
            return SetInt64(piType, pBuffer, piSize, PIXELFORMAT_NAMESPACE_PFNC_32BIT,
                            "BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE");
        case BUFFER_PART_INFO_WIDTH:
            return SetSIZET(piType, pBuffer, piSize, part.m_nWidth, "BUFFER_PART_INFO_WIDTH");
        case BUFFER_PART_INFO_HEIGHT:
            return SetSIZET(piType, pBuffer, piSize, part.m_nHeight, "BUFFER_PART_INFO_HEIGHT");
        case BUFFER_PART_INFO_XOFFSET:
            return SetSIZET(piType, pBuffer, piSize, part.m_nXOffset, "BUFFER_PART_INFO_XOFFSET");
        case BUFFER_PART_INFO_YOFFSET:
            return SetSIZET(piType, pBuffer, piSize, part.m_nYOffset, "BUFFER_PART_INFO_YOFFSET");
        case BUFFER_PART_INFO_XPADDING:
            return SetSIZET(piType, pBuffer, piSize, part.m_nXPadding, "BUFFER_PART_INFO_XPADDING");
        case BUFFER_PART_INFO_SOURCE_ID:
            return SetInt64(piType, pBuffer, piSize, part.m_nSource, "BUFFER_PART_INFO_SOURCE_ID");
        default:
            if (GenTLTraceOn(0x400, 4)) {
                GenTLTrace("<-- Exit from %s:", "GetBufferPartInfo");
                GenTLTrace("status = GC_ERR_NOT_IMPLEMENTED,Info not implemented");
            }
            return GC_ERR_NOT_IMPLEMENTED;
    }
}
