#pragma once
// The depth frame processing written out plainly, one part after the other with a ray factor
// per pixel. It defines the result; the fast processing must match it bit for bit.

#include "CameraIntrinsics.h"
#include "PayloadSettings.h"

#include <cstdint>
#include <vector>

class CDefaultStreamBuffer;

namespace ProducerHost {

class DepthFrameReference {
public:
    // `intrinsics` must be sanitized.
    explicit DepthFrameReference(const CameraIntrinsics& intrinsics = CameraIntrinsics());

    // Writes the enabled parts of one raw frame into `out`; false leaves `out` untouched.
    bool process(const PayloadSettings& settings, const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out) const;

    // One point (x, y, z) of three floats per pixel; `invalidPoint` where the range is 0.
    void calculatePointCloud(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                             const float invalidPoint[3]) const;
    // The range, or `invalidValue` where it is 0.
    void calculateRangeMap(uint32_t width, uint32_t height, const uint8_t* range, uint8_t* out,
                           uint16_t invalidValue) const;

private:
    CameraIntrinsics m_intrinsics;
    std::vector<float> m_xdash;  // per pixel, row-major
    std::vector<float> m_ydash;
};

}  // namespace ProducerHost
