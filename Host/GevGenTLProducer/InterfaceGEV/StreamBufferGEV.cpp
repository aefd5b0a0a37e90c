#include "StreamBufferGEV.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/InfoAnswer.h>

#include "ByteOrder.h"
#include "gxapi/GxStatus.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

const uint32_t cTraceStream = 0x20;

// GVSP payload types as they appear in the leader.
const uint32_t cGvspImage = 1;
const uint32_t cGvspRawData = 2;
const uint32_t cGvspFile = 3;
const uint32_t cGvspChunkData = 4;
const uint32_t cGvspExtendedChunkFlag = 0x4000;

// Bytes a leader or trailer must hold before its fields can be read.
const size_t cMinLeader = 12;
const size_t cMinTrailer = 4;
const size_t cMinImageTrailer = 8;
// An image leader ends with the 16-bit y padding at offset 34.
const size_t cMinImageLeader = 36;
const size_t cFileNameOffset = 20;
const size_t cChunkTagSize = 8;

bool IsError(GXSTATUS status) { return (status & 0xC0000000u) == 0xC0000000u; }

using PlatformHelper::LoadBigEndian32;

}  // namespace

CStreamBufferGEV::CStreamBufferGEV(size_t contextIndex, GenTLHandle_t hParent)
    : CDefaultStreamBuffer(contextIndex, hParent),
      m_acquisitionResult(),
      m_pAttachedBuffer(nullptr),
      m_isHostEndianess(false),
      m_timestampFrequency(0),
      m_timestampUnknown(false),
      m_deliveredLinesUnknown(false) {
    std::memset(m_leaderBuffer, 0, sizeof(m_leaderBuffer));
    std::memset(m_trailerBuffer, 0, sizeof(m_trailerBuffer));
    CStreamBufferGEV::ResetData();
}

CStreamBufferGEV::~CStreamBufferGEV() { DestroyInternal(); }

void CStreamBufferGEV::SetUnsetMarker() {
    m_nSizeFilled = cUnset;
    m_nPayloadType = cUnset;
    m_nWidth = cUnset;
    m_nHeight = cUnset;
    m_nXOffset = cUnset;
    m_nYOffset = cUnset;
    m_nXPadding = cUnset;
    m_nYPadding = cUnset;
    m_bImage = false;
}

void CStreamBufferGEV::ResetData() {
    std::memset(m_leaderBuffer, 0, sizeof(m_leaderBuffer));
    std::memset(m_trailerBuffer, 0, sizeof(m_trailerBuffer));
    m_acquisitionResult = Gx::StreamGrabber::AcquisitionResult();
    m_isHostEndianess = false;
    m_timestampUnknown = false;
    m_deliveredLinesUnknown = false;
    CDefaultStreamBuffer::ResetData();
    // A buffer filled without error must not answer an older fill's transport failure.
    m_nXApiErrorCode = 0;
    m_szXApiErrorMsg.clear();
    SetUnsetMarker();
}

void CStreamBufferGEV::ConvertDataToHost() {
    if (m_isHostEndianess) return;
    for (uint32_t& w : m_leaderBuffer) w = ntohl(w);
    for (uint32_t& w : m_trailerBuffer) w = ntohl(w);
    m_isHostEndianess = true;
}

bool CStreamBufferGEV::TicksToNanoseconds(uint64_t ticks, uint64_t ticksPerSecond, uint64_t* pNanoseconds) {
    if (ticksPerSecond == 0) return false;
    const unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * 1000000000u / ticksPerSecond;
    *pNanoseconds = ns > ~uint64_t(0) ? ~uint64_t(0) : static_cast<uint64_t>(ns);
    return true;
}

void CStreamBufferGEV::UpdateResult(const Gx::StreamGrabber::AcquisitionResult& result) {
    m_acquisitionResult = result;
    ConvertDataToHost();
    const size_t leaderLength = std::min(result.LeaderLength, cAreaSize);
    const size_t trailerLength = std::min(result.TrailerLength, cAreaSize);
    m_bIncomplete = false;

    if (IsError(result.CompletionStatus)) {
        m_nXApiErrorCode = result.CompletionStatus;
        m_bIncomplete = true;
        std::vector<GXCHAR> text(1024, '\0');
        size_t required = 0;
        if (Gx::GetStatusMessage(result.CompletionStatus, text.data(), text.size() - 1, &required) == GX_STATUS_SUCCESS)
            m_szXApiErrorMsg.assign(text.data(), strnlen(text.data(), text.size()));
    }

    const uint32_t gvspType = LeaderWord(0) & 0xFFFF;
    const bool image = (gvspType & ~cGvspExtendedChunkFlag) == cGvspImage;
    const bool leaderUsable = leaderLength >= cMinLeader;
    const bool imageFieldsUsable = leaderUsable && leaderLength >= cMinImageLeader;
    const bool trailerUsable = trailerLength >= (image ? cMinImageTrailer : cMinTrailer);
    if (!leaderUsable || !trailerUsable || (image && !imageFieldsUsable)) m_bIncomplete = true;
    // No block reached the buffer (cancelled before its first packet): nothing to report.
    if (m_bIncomplete && result.BlockId == 0) return;

    // An incomplete frame still reports what arrived, so a consumer can count lost frames
    // and show partial images; fields whose packet never came stay unavailable.
    if (leaderUsable) {
        switch (gvspType) {
            case cGvspImage:
                m_nPayloadType = PAYLOAD_TYPE_IMAGE;
                break;
            case cGvspRawData:
                m_nPayloadType = PAYLOAD_TYPE_RAW_DATA;
                break;
            case cGvspFile: {
                m_nPayloadType = PAYLOAD_TYPE_FILE;
                m_filename.clear();
                // The name is text as received: undo the word conversion byte by byte.
                for (size_t offset = cFileNameOffset; offset < leaderLength; ++offset) {
                    const uint32_t wire = htonl(LeaderWord(offset & ~size_t(3)));
                    m_filename.push_back(static_cast<char>(reinterpret_cast<const uint8_t*>(&wire)[offset & 3]));
                }
                break;
            }
            case cGvspChunkData:
                m_nPayloadType = PAYLOAD_TYPE_CHUNK_DATA;
                m_bContainsChunks = true;
                break;
            case cGvspExtendedChunkFlag | cGvspImage:
                m_nPayloadType = PAYLOAD_TYPE_IMAGE;
                m_bContainsChunks = true;
                break;
            default:
                m_nPayloadType = PAYLOAD_TYPE_UNKNOWN;
                break;
        }
        m_bImage = image && imageFieldsUsable;
    }

    // Lost packets leave holes below DataLength: an incomplete frame counts only the bytes
    // stored. The grabber never stores more than the buffer holds; keep the record
    // consistent anyway.
    const size_t filled = m_bIncomplete ? std::min(result.DataFilled, result.DataLength) : result.DataLength;
    m_nDataSize = m_nSizeFilled = std::min(filled, m_nSize);
    m_nFrameID = result.BlockId;
    const uint32_t high = LeaderWord(4), low = LeaderWord(8);
    m_nAcquireDate = (uint64_t(high) << 32) | low;
    m_timestampUnknown = !leaderUsable;
    if (GenTLTraceOn(cTraceStream, 3)) GenTLTrace("Acquired #%d timestamp %u : %u", int(result.BlockId), high, low);
    m_bNewData = true;

    m_deliveredLinesUnknown = m_bIncomplete && !(m_bImage && trailerUsable);
    if (m_bImage) {
        m_nPixeltype = LeaderWord(12);
        m_nWidth = LeaderWord(16);
        m_nHeight = LeaderWord(20);
        m_nXOffset = LeaderWord(24);
        m_nYOffset = LeaderWord(28);
        m_nXPadding = LeaderWord(32) >> 16;
        m_nYPadding = LeaderWord(32) & 0xFFFF;
        if (trailerUsable) m_nDeliveredLines = TrailerWord(4);
        m_nPixelformat_Namespace = PIXELFORMAT_NAMESPACE_GEV;
        m_nPixelEndianness = PIXELENDIANNESS_LITTLE;
    }
}

GC_ERROR CStreamBufferGEV::GetBufferInfo(BUFFER_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                         size_t* piSize) {
    switch (iInfoCmd) {
        case BUFFER_INFO_TIMESTAMP:
            if (m_timestampUnknown) return GC_ERR_NOT_AVAILABLE;
            break;
        case BUFFER_INFO_DELIVERED_IMAGEHEIGHT:
            if (m_deliveredLinesUnknown) return GC_ERR_NOT_AVAILABLE;
            break;
        case BUFFER_INFO_FILENAME:
            if (m_nPayloadType != PAYLOAD_TYPE_FILE) break;
            return SetCString(piType, pBuffer, piSize, m_filename.c_str(), "BUFFER_INFO_FILENAME");
        case BUFFER_INFO_TIMESTAMP_NS: {
            uint64_t ns = 0;
            if (!m_bNewData || m_timestampUnknown || !TicksToNanoseconds(m_nAcquireDate, m_timestampFrequency, &ns))
                return GC_ERR_NOT_AVAILABLE;
            return SetInt64(piType, pBuffer, piSize, ns, "BUFFER_INFO_TIMESTAMP_NS");
        }
        default:
            break;
    }
    const GC_ERROR rc = CDefaultStreamBuffer::GetBufferInfo(iInfoCmd, piType, pBuffer, piSize);
    if (rc != GC_ERR_SUCCESS || !pBuffer || !piSize || !piType) return rc;
    switch (iInfoCmd) {
        case BUFFER_INFO_SIZE_FILLED:
        case BUFFER_INFO_WIDTH:
        case BUFFER_INFO_HEIGHT:
        case BUFFER_INFO_XOFFSET:
        case BUFFER_INFO_YOFFSET:
        case BUFFER_INFO_XPADDING:
        case BUFFER_INFO_YPADDING:
        case BUFFER_INFO_PAYLOADTYPE: {
            size_t value = 0;
            if (*piType != INFO_DATATYPE_SIZET || *piSize < sizeof(value)) return rc;
            std::memcpy(&value, pBuffer, sizeof(value));
            return value == cUnset ? GC_ERR_NOT_AVAILABLE : rc;
        }
        case BUFFER_INFO_IMAGEPRESENT:
            return (*piType == INFO_DATATYPE_BOOL8 && *piSize != 0 && !m_bImage) ? GC_ERR_NOT_AVAILABLE : rc;
        default:
            return rc;
    }
}

GC_ERROR CStreamBufferGEV::GetBufferChunkData(SINGLE_CHUNK_DATA* pChunkData, size_t* piNumChunks) {
    if (!piNumChunks) return GC_ERR_INVALID_PARAMETER;
    ConvertDataToHost();
    const size_t filled = m_nSizeFilled == cUnset ? 0 : std::min(m_nSizeFilled, m_nSize);
    if (filled < cChunkTagSize) {
        *piNumChunks = 0;
        return GC_ERR_SUCCESS;
    }
    if (m_bIncomplete || !m_pBuffer) return GC_ERR_INVALID_HANDLE;
    // Only payloads that say they carry chunks are walked: image or file bytes read as
    // chunk tags would produce invented chunks.
    if (!m_bContainsChunks) {
        *piNumChunks = 0;
        return GC_ERR_NO_DATA;
    }
    const size_t capacity = pChunkData ? *piNumChunks : 0;
    size_t found = 0;
    size_t end = filled;
    while (end > cChunkTagSize) {
        const uint8_t* tag = m_pBuffer + end - cChunkTagSize;
        const uint32_t id = LoadBigEndian32(tag);
        const size_t length = LoadBigEndian32(tag + 4);
        if (GenTLTraceOn(cTraceStream, 4)) GenTLTrace("Chunk id=%x, %d Bytes", id, int(length));
        // The chunk's data and tag must lie inside what is left before the end pointer.
        if (length > end - cChunkTagSize) break;
        if (found < capacity) {
            pChunkData[found].ChunkID = id;
            pChunkData[found].ChunkOffset = static_cast<ptrdiff_t>(end - cChunkTagSize - length);
            pChunkData[found].ChunkLength = length;
        }
        ++found;
        end -= length + cChunkTagSize;
    }
    if (!pChunkData) {
        *piNumChunks = found;
        return GC_ERR_SUCCESS;
    }
    *piNumChunks = std::min(found, capacity);
    return found > capacity ? GC_ERR_BUFFER_TOO_SMALL : GC_ERR_SUCCESS;
}
