#pragma once
// The depth frame processing as the grab thread runs it: ray factors per column and per row,
// and one pass per row that writes every enabled part while the row's range values are in
// the cache. Its loops are written for the compiler's vectoriser; the result is bit for bit
// that of DepthFrameReference.

#include "CameraIntrinsics.h"
#include "PayloadSettings.h"

#include <cstdint>
#include <vector>

class CDefaultStreamBuffer;

namespace ProducerHost {

struct FrameRows;

class DepthFrameFast {
public:
    // `intrinsics` must be sanitized.
    explicit DepthFrameFast(const CameraIntrinsics& intrinsics = CameraIntrinsics());

    // Writes the enabled parts of one raw frame into `out`; false leaves `out` untouched.
    // Not reentrant: rows of unaligned buffers go through the object's own row buffers.
    bool process(const PayloadSettings& settings, const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out);

    // Whole-frame forms of the range parts, over the same row loops.
    void calculatePointCloud(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                             const float invalidPoint[3]);
    void calculateRangeMap(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out, uint16_t invalidValue);

    const CameraIntrinsics& intrinsics() const { return m_intrinsics; }

    // The instruction set the row loops run with ("avx2", "baseline (SSE2)", "baseline (NEON)").
    const char* vectorTarget() const { return m_rowsName; }
    // The baseline row loops also where a wider vector unit is present (tests and benchmarks).
    void useBaselineRowLoops();

private:
    using RowLoops = void (*)(const FrameRows&);

    CameraIntrinsics m_intrinsics;
    RowLoops m_rows;
    const char* m_rowsName;
    std::vector<float> m_columnRays;  // (u - cx) / f per column
    std::vector<float> m_rowRays;     // (v - cy) / f per row
    // Aligned stand-ins for rows of planes and parts that are not aligned in memory.
    std::vector<uint16_t> m_rangeRow;
    std::vector<uint32_t> m_pointRow;  // float bits
    std::vector<uint16_t> m_wordRow;
};

}  // namespace ProducerHost
