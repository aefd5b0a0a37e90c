#pragma once
// Raw frames of the emulated time-of-flight camera, header-only so that any test can
// compute the frame the camera sends. A raw frame is a 16-bit image of W x H pixels
// (640 x 960 normally): rows 0 .. H/2-1 are the range plane, rows H/2 .. H-1 the
// intensity plane. Every pixel is a pure function of (seed, block id, x, y, W, H); on
// the wire each pixel is little-endian.
//
// Known pixels (plane coordinates, P = H/2 rows per plane):
//   range plane      0      at every (x, y) with (x + 3y) % 29 == 0, among them (0, 0)
//                    65535  at (W-1, 0), (W/2, P/2) and (W-1, P-1)
//   intensity plane  65535  at (0, 0);  0 at (W-1, P-1)
// Every other pixel lies in 1 .. 65534 and changes with the seed and the block id.

#include <cstddef>
#include <cstdint>

namespace gevemu {

constexpr uint32_t kTofSensorWidth = 640;
constexpr uint32_t kTofSensorHeight = 480;
constexpr uint32_t kTofRawWidth = kTofSensorWidth;
constexpr uint32_t kTofRawHeight = 2 * kTofSensorHeight;  // range rows, then intensity rows
constexpr size_t kTofRawPixels = size_t(kTofRawWidth) * kTofRawHeight;
constexpr size_t kTofRawBytes = kTofRawPixels * 2;

namespace tofdetail {
inline uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace tofdetail

// Pixel (x, y) of a raw frame of width x height pixels (y counts over both planes).
inline uint16_t TofRawPixel(uint32_t seed, uint64_t blockId, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    const uint32_t plane = height / 2;
    if (plane != 0 && y < plane) {
        if ((x + 3u * y) % 29u == 0) return 0;
        if ((x == width - 1 && (y == 0 || y == plane - 1)) || (x == width / 2 && y == plane / 2)) return 65535;
    } else if (plane != 0) {
        const uint32_t yi = y - plane;
        if (x == 0 && yi == 0) return 65535;
        if (x == width - 1 && yi == plane - 1) return 0;
    }
    const uint64_t frameKey = tofdetail::Mix((uint64_t(seed) << 32) ^ 0x5D1Cu) ^ blockId * 0x9E3779B97F4A7C15ull;
    const uint64_t h = tofdetail::Mix(frameKey + uint64_t(y) * width + x);
    return uint16_t(1 + h % 65534u);
}

// Fills out (width x height values, row-major, host byte order).
inline void GenerateTofRawFrame(uint32_t seed, uint64_t blockId, uint32_t width, uint32_t height, uint16_t* out) {
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            out[size_t(y) * width + x] = TofRawPixel(seed, blockId, x, y, width, height);
}

// The camera's normal raw frame: 640 x 960 values.
inline void GenerateTofRawFrame(uint32_t seed, uint64_t blockId, uint16_t* out) {
    GenerateTofRawFrame(seed, blockId, kTofRawWidth, kTofRawHeight, out);
}

}  // namespace gevemu
