#pragma once
// Point clouds as binary little-endian PLY files: one vertex per point, three float
// properties x y z, no faces. Tools such as MeshLab, CloudCompare and Open3D read this
// form directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DepthExport {

class CPlyWriter {
public:
    // The header for a cloud of `vertices` points, ending with "end_header\n".
    static std::string Header(size_t vertices);

    // The points of an organised cloud (`count` x, y, z triplets in row-major order) that
    // carry a measurement, in their original order. A point is left out when its mask
    // entry is 0 (`valid` may be null), when a coordinate is not finite, or when it is the
    // origin: a time-of-flight camera never measures a point at its own centre, so (0, 0, 0)
    // is the invalid-point marker, and keeping those points would pile them up at the
    // camera and stretch the cloud's bounding box.
    static std::vector<float> ValidPoints(const float* xyz, size_t count, const uint8_t* valid);

    // Writes `xyz` (a multiple of three floats) as a PLY file; false when the file cannot
    // be written completely.
    static bool Write(const std::string& path, const std::vector<float>& xyz);
};

}  // namespace DepthExport
