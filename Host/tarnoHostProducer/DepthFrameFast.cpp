// Built with the vectoriser on and floating-point contraction off (see CMakeLists.txt): the
// row loops must give the reference's bits on every target.
#include "DepthFrameFast.h"

#include "FrameJob.h"

#include <GenTLProducerBase/DefaultStreamBuffer.h>

#include <cstring>

// x86-64 machines differ in their vector units: the row loops are built twice, for AVX2 and
// for the x86-64 baseline (SSE2), and each object picks one when it is made. aarch64 always
// has NEON, the baseline there.
#if defined(__x86_64__)
#define TOF_ROWS_AVX2 1
#endif
#define TOF_INLINE inline __attribute__((always_inline))

namespace ProducerHost {

// One frame's job with the tables and row buffers its row loops use.
struct FrameRows {
    const FrameJob* job;
    const float* columnRays;
    const float* rowRays;
    uint16_t* rangeRow;  // row buffers for unaligned planes and parts
    uint32_t* pointRow;
    uint16_t* wordRow;
};

namespace {

TOF_INLINE uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Invalid pixels are chosen by mask, not by branch: the compiler would move the products into
// a branch that it then cannot turn back into vector selects.
TOF_INLINE void pointRow(const uint16_t* __restrict d, const float* __restrict columnRays, float rowRay, size_t n,
                         const uint32_t invalid[3], uint32_t* __restrict out) {
    for (size_t u = 0; u < n; ++u) {
        const uint32_t valid = 0u - static_cast<uint32_t>(d[u] != 0);
        const float z = static_cast<float>(d[u]) * cRangeUnitMillimetres;
        const float x = columnRays[u] * z;
        const float y = z * rowRay;
        out[3 * u] = (bitsOf(x) & valid) | (invalid[0] & ~valid);
        out[3 * u + 1] = (bitsOf(y) & valid) | (invalid[1] & ~valid);
        out[3 * u + 2] = (bitsOf(z) & valid) | (invalid[2] & ~valid);
    }
}

TOF_INLINE void rangeMapRow(const uint16_t* __restrict d, uint32_t n, uint16_t invalid, uint16_t* __restrict out) {
    for (size_t u = 0; u < n; ++u) out[u] = d[u] != 0 ? d[u] : invalid;
}

TOF_INLINE void confidenceByteRow(const uint16_t* __restrict d, uint32_t n, uint8_t* __restrict out) {
    for (size_t u = 0; u < n; ++u) out[u] = d[u] != 0 ? 255 : 0;
}

TOF_INLINE void confidenceWordRow(const uint16_t* __restrict d, uint32_t n, uint16_t* __restrict out) {
    for (size_t u = 0; u < n; ++u) out[u] = d[u] != 0 ? 0xFFFF : 0;
}

TOF_INLINE bool aligned(const void* p, uintptr_t alignment) {
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

TOF_INLINE void processRows(const FrameRows& rows) {
    const FrameJob& job = *rows.job;
    const uint32_t n = job.width;
    const size_t rowWords = size_t(n) * 2;
    const bool rangeAligned = aligned(job.range, alignof(uint16_t));
    const bool pointsAligned = aligned(job.rangeDestination, alignof(uint32_t));
    const bool rangeMapAligned = aligned(job.rangeDestination, alignof(uint16_t));
    const bool confidenceAligned = aligned(job.confidenceDestination, alignof(uint16_t));
    const uint32_t invalid[3] = {bitsOf(job.invalidPoint[0]), bitsOf(job.invalidPoint[1]), bitsOf(job.invalidPoint[2])};
    for (uint32_t v = 0; v < job.height; ++v) {
        const uint8_t* rangeBytes = job.range + v * rowWords;
        const uint16_t* d;
        if (rangeAligned) {
            d = reinterpret_cast<const uint16_t*>(rangeBytes);
        } else {
            std::memcpy(rows.rangeRow, rangeBytes, rowWords);
            d = rows.rangeRow;
        }

        if (job.rangeOutput == RangeOutput::PointCloud) {
            uint8_t* destination = job.rangeDestination + v * size_t(n) * 12;
            uint32_t* out = pointsAligned ? reinterpret_cast<uint32_t*>(destination) : rows.pointRow;
            pointRow(d, rows.columnRays, rows.rowRays[v], n, invalid, out);
            if (!pointsAligned) std::memcpy(destination, out, size_t(n) * 12);
        } else if (job.rangeOutput == RangeOutput::RangeMap) {
            uint8_t* destination = job.rangeDestination + v * rowWords;
            uint16_t* out = rangeMapAligned ? reinterpret_cast<uint16_t*>(destination) : rows.wordRow;
            rangeMapRow(d, n, job.invalidRange, out);
            if (!rangeMapAligned) std::memcpy(destination, out, rowWords);
        }

        if (job.intensityOutput)
            std::memcpy(job.intensityDestination + v * rowWords, job.intensity + v * rowWords, rowWords);

        if (job.confidenceOutput == ConfidenceOutput::Byte) {
            confidenceByteRow(d, n, job.confidenceDestination + v * size_t(n));
        } else if (job.confidenceOutput == ConfidenceOutput::Word) {
            uint8_t* destination = job.confidenceDestination + v * rowWords;
            uint16_t* out = confidenceAligned ? reinterpret_cast<uint16_t*>(destination) : rows.wordRow;
            confidenceWordRow(d, n, out);
            if (!confidenceAligned) std::memcpy(destination, out, rowWords);
        }
    }
}

void rowsBaseline(const FrameRows& rows) { processRows(rows); }

#if TOF_ROWS_AVX2
__attribute__((target("avx2"))) void rowsAvx2(const FrameRows& rows) { processRows(rows); }
#endif

}  // namespace

DepthFrameFast::DepthFrameFast(const CameraIntrinsics& intrinsics)
    : m_intrinsics(intrinsics),
      m_columnRays(intrinsics.width),
      m_rowRays(intrinsics.height),
      m_rangeRow(intrinsics.width),
      m_pointRow(size_t(intrinsics.width) * 3),
      m_wordRow(intrinsics.width) {
    useBaselineRowLoops();
#if TOF_ROWS_AVX2
    __builtin_cpu_init();  // also when made before the constructors have run
    if (__builtin_cpu_supports("avx2")) {
        m_rows = rowsAvx2;
        m_rowsName = "avx2";
    }
#endif
    // The same expressions as the reference's per-pixel tables, so the same bits.
    const float k = 1.0f / m_intrinsics.f;
    for (uint32_t u = 0; u < m_intrinsics.width; ++u) m_columnRays[u] = (static_cast<float>(u) - m_intrinsics.cx) * k;
    for (uint32_t v = 0; v < m_intrinsics.height; ++v) m_rowRays[v] = (static_cast<float>(v) - m_intrinsics.cy) * k;
}

void DepthFrameFast::useBaselineRowLoops() {
    m_rows = rowsBaseline;
#if TOF_ROWS_AVX2
    m_rowsName = "baseline (SSE2)";
#else
    m_rowsName = "baseline (NEON)";
#endif
}

bool DepthFrameFast::process(const PayloadSettings& settings, const CDefaultStreamBuffer& in,
                             CDefaultStreamBuffer& out) {
    FrameJob job;
    if (FrameJob::prepare(in, m_intrinsics.width, m_intrinsics.height, settings, out, job) != FrameJob::Result::Ready)
        return false;
    m_rows({&job, m_columnRays.data(), m_rowRays.data(), m_rangeRow.data(), m_pointRow.data(), m_wordRow.data()});
    job.publish(in, out);
    return true;
}

void DepthFrameFast::calculatePointCloud(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                                         const float invalidPoint[3]) {
    if (width != m_intrinsics.width || height > m_intrinsics.height) return;
    FrameJob job;
    job.width = width;
    job.height = height;
    job.range = range;
    job.rangeOutput = RangeOutput::PointCloud;
    job.rangeDestination = out;
    std::memcpy(job.invalidPoint, invalidPoint, sizeof(job.invalidPoint));
    m_rows({&job, m_columnRays.data(), m_rowRays.data(), m_rangeRow.data(), m_pointRow.data(), m_wordRow.data()});
}

void DepthFrameFast::calculateRangeMap(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                                       uint16_t invalidValue) {
    if (width != m_intrinsics.width || height > m_intrinsics.height) return;
    FrameJob job;
    job.width = width;
    job.height = height;
    job.range = range;
    job.rangeOutput = RangeOutput::RangeMap;
    job.rangeDestination = out;
    job.invalidRange = invalidValue;
    m_rows({&job, m_columnRays.data(), m_rowRays.data(), m_rangeRow.data(), m_pointRow.data(), m_wordRow.data()});
}

}  // namespace ProducerHost
