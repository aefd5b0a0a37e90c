#include "DepthFrameReference.h"

#include "FrameJob.h"

#include <GenTLProducerBase/DefaultStreamBuffer.h>

#include <cstring>

namespace ProducerHost {

namespace {

// Planes and parts need not be aligned in the consumer's memory.
uint16_t load16(const uint8_t* p, size_t index) {
    uint16_t value;
    std::memcpy(&value, p + index * 2, 2);
    return value;
}

void store16(uint8_t* p, size_t index, uint16_t value) { std::memcpy(p + index * 2, &value, 2); }

void storeFloat(uint8_t* p, size_t index, float value) { std::memcpy(p + index * 4, &value, 4); }

}  // namespace

DepthFrameReference::DepthFrameReference(const CameraIntrinsics& intrinsics) : m_intrinsics(intrinsics) {
    const uint32_t width = m_intrinsics.width;
    const uint32_t height = m_intrinsics.height;
    m_xdash.resize(size_t(width) * height);
    m_ydash.resize(size_t(width) * height);
    const float k = 1.0f / m_intrinsics.f;
    for (uint32_t v = 0; v < height; ++v) {
        for (uint32_t u = 0; u < width; ++u) {
            m_xdash[size_t(v) * width + u] = (static_cast<float>(u) - m_intrinsics.cx) * k;
            m_ydash[size_t(v) * width + u] = (static_cast<float>(v) - m_intrinsics.cy) * k;
        }
    }
}

void DepthFrameReference::calculatePointCloud(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                                              const float invalidPoint[3]) const {
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t d = load16(range, i);
        if (d == 0) {
            storeFloat(out, 3 * i, invalidPoint[0]);
            storeFloat(out, 3 * i + 1, invalidPoint[1]);
            storeFloat(out, 3 * i + 2, invalidPoint[2]);
        } else {
            const float z = static_cast<float>(d) * cRangeUnitMillimetres;
            storeFloat(out, 3 * i, m_xdash[i] * z);
            storeFloat(out, 3 * i + 1, z * m_ydash[i]);
            storeFloat(out, 3 * i + 2, z);
        }
    }
}

void DepthFrameReference::calculateRangeMap(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                                            uint16_t invalidValue) const {
    const size_t pixels = size_t(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        const uint16_t d = load16(range, i);
        store16(out, i, d != 0 ? d : invalidValue);
    }
}

bool DepthFrameReference::process(const PayloadSettings& settings, const CDefaultStreamBuffer& in,
                                  CDefaultStreamBuffer& out) const {
    FrameJob job;
    if (FrameJob::prepare(in, m_intrinsics.width, m_intrinsics.height, settings, out, job) != FrameJob::Result::Ready)
        return false;
    const uint32_t width = job.width;
    const uint32_t height = job.height;
    const size_t pixels = size_t(width) * height;
    if (job.rangeOutput == RangeOutput::PointCloud)
        calculatePointCloud(width, height, job.range, job.rangeDestination, job.invalidPoint);
    else if (job.rangeOutput == RangeOutput::RangeMap)
        calculateRangeMap(width, height, job.range, job.rangeDestination, job.invalidRange);
    if (job.intensityOutput) std::memcpy(job.intensityDestination, job.intensity, pixels * 2);
    if (job.confidenceOutput == ConfidenceOutput::Byte) {
        for (size_t i = 0; i < pixels; ++i) job.confidenceDestination[i] = load16(job.range, i) != 0 ? 255 : 0;
    } else if (job.confidenceOutput == ConfidenceOutput::Word) {
        for (size_t i = 0; i < pixels; ++i)
            store16(job.confidenceDestination, i, load16(job.range, i) != 0 ? 0xFFFF : 0);
    }
    job.publish(in, out);
    return true;
}

}  // namespace ProducerHost
