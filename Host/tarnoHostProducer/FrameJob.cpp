#include "FrameJob.h"

#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <GenTLProducerBase/GenTLTrace.h>

#include <cmath>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "raw frames are little-endian 16-bit values");

namespace ProducerHost {

namespace {

// GenTL part data types.
constexpr int32_t cPart2DImage = 1;
constexpr int32_t cPart3DImage = 5;
constexpr int32_t cPartConfidenceMap = 9;
constexpr size_t cPayloadTypeMultiPart = 10;
constexpr int32_t cPixelEndiannessLittle = 1;

void traceProcessing(const char* text) {
    if (GenTLTraceOn(0x20, 1)) GenTLTrace("%s", text);
}

}  // namespace

uint16_t FrameJob::invalidRangeValue(float value) {
    if (!(value > 0.0f)) return 0;  // NaN, zero and every negative value
    if (value >= 65535.0f) return 65535;
    return static_cast<uint16_t>(std::round(value));
}

FrameJob::Result FrameJob::prepare(const CDefaultStreamBuffer& in, uint32_t width, uint32_t height,
                                   const PayloadSettings& settings, const CDefaultStreamBuffer& out, FrameJob& job) {
    // The raw frame: both planes, exactly, complete. Sizes in 64 bits: the record's fields
    // are whatever the transport left in them.
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return Result::BadInput;
    const uint64_t planeBytes = uint64_t(width) * height * 2;
    if (in.m_nWidth != width || in.m_nHeight != uint64_t(height) * 2 || in.m_bIncomplete ||
        in.m_nSizeFilled != planeBytes * 2 || in.m_pBuffer == nullptr || in.m_nSize < in.m_nSizeFilled)
        return Result::BadInput;

    job = FrameJob();
    job.width = width;
    job.height = height;
    job.range = in.m_pBuffer;
    job.intensity = in.m_pBuffer + planeBytes;

    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t capacity = out.m_pBuffer ? out.m_nSize : 0;
    uint64_t running = 0;
    size_t count = 0;
    auto addPart = [&](uint64_t bytesPerPixel, int32_t dataType, uint32_t format, uint8_t** destination) {
        const uint64_t size = pixels * bytesPerPixel;
        if (capacity < running + size) {
            traceProcessing("Insufficient output buffer size.");
            return false;
        }
        MultiPartInfo::Part& part = job.parts.m_Part[count++];
        part.m_pBase = out.m_pBuffer + running;
        part.m_nSize = size;
        part.m_nDataType = dataType;
        part.m_nDataFormat = format;
        part.m_nWidth = width;
        part.m_nHeight = height;
        *destination = out.m_pBuffer + running;
        running += size;
        return true;
    };

    if (settings.rangeEnabled) {
        switch (settings.rangeFormat) {
            case cCoord3D_ABC32f:
                if (!addPart(12, cPart3DImage, settings.rangeFormat, &job.rangeDestination))
                    return Result::BufferTooSmall;
                job.rangeOutput = RangeOutput::PointCloud;
                job.invalidPoint[0] = settings.invalidA;
                job.invalidPoint[1] = settings.invalidB;
                job.invalidPoint[2] = settings.invalidC;
                break;
            case cCoord3D_C16:
            case cMono16:
                if (!addPart(2, cPart3DImage, settings.rangeFormat, &job.rangeDestination))
                    return Result::BufferTooSmall;
                job.rangeOutput = RangeOutput::RangeMap;
                job.invalidRange = invalidRangeValue(settings.invalidC);
                break;
            default:
                traceProcessing("Processing: Unexpected/unsupported pixel format for range component!");
                return Result::UnsupportedRangeFormat;
        }
    }
    if (settings.intensityEnabled) {
        // The intensity plane is delivered as it comes, whatever format the settings name.
        if (!addPart(2, cPart2DImage, cMono16, &job.intensityDestination)) return Result::BufferTooSmall;
        job.intensityOutput = true;
    }
    if (settings.confidenceEnabled) {
        switch (settings.confidenceFormat) {
            case cMono8:
            case cConfidence8:
                if (!addPart(1, cPartConfidenceMap, settings.confidenceFormat, &job.confidenceDestination))
                    return Result::BufferTooSmall;
                job.confidenceOutput = ConfidenceOutput::Byte;
                break;
            case cMono16:
            case cConfidence16:
                if (!addPart(2, cPartConfidenceMap, settings.confidenceFormat, &job.confidenceDestination))
                    return Result::BufferTooSmall;
                job.confidenceOutput = ConfidenceOutput::Word;
                break;
            default:
                traceProcessing("Processing: Unexpected/unsupported pixel format for confidence component!");
                return Result::UnsupportedConfidenceFormat;
        }
    }
    job.parts.m_nNumParts = count;
    job.totalSize = running;
    return Result::Ready;
}

void FrameJob::publish(const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out) const {
    out.m_nSizeFilled = totalSize;
    out.m_nDataSize = totalSize;
    out.m_nAcquireDate = in.m_nAcquireDate;
    out.m_nFrameID = in.m_nFrameID;
    out.m_bNewData = true;
    out.m_bIncomplete = false;
    out.m_bImage = false;
    out.m_MultiPart = parts;
    out.m_bContainsChunks = false;
    out.m_nPayloadType = cPayloadTypeMultiPart;
    out.m_nPixelEndianness = cPixelEndiannessLittle;
}

}  // namespace ProducerHost
