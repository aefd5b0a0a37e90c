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

#include <algorithm>
#include <cmath>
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

// A scene instead of noise, for demos (gev-emulator --tof-scene): a room seen by a camera
// 0.8 m above its floor, with a left wall, a ceiling, a back wall 4.5 m away that has a
// window giving no return (range 0), a ball and a column. Range values are depth (z) in
// steps of 10000/65535 mm, as the camera reports them, for the emulator's default
// intrinsics; a few millimetres of noise change with the seed and the block id.
inline void GenerateTofSceneFrame(uint32_t seed, uint64_t blockId, uint32_t width, uint32_t height, uint16_t* out) {
    const uint32_t plane = height / 2;
    const double cx = 318.5 * width / 640.0, cy = 243.25 * plane / 480.0, f = 612.5 * width / 640.0;
    const uint64_t frameKey = tofdetail::Mix((uint64_t(seed) << 32) ^ 0x5CE4Eu) ^ blockId * 0x9E3779B97F4A7C15ull;
    for (uint32_t y = 0; y < plane; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double dx = (x - cx) / f, dy = (y - cy) / f;  // the ray (dx, dy, 1)
            double z = 4500.0, shade = 0.55;                    // the back wall
            auto nearer = [&](double t, double s) {
                if (t <= 1.0 || t >= z) return;
                z = t;
                shade = s;
            };
            if (dy > 0) nearer(800.0 / dy, 0.8);     // floor
            if (dx < 0) nearer(-1800.0 / dx, 0.65);  // left wall
            if (dy < 0) nearer(-1500.0 / dy, 0.45);  // ceiling
            // Ball: centre (-300, 350, 2000), radius 450.
            {
                const double a = dx * dx + dy * dy + 1.0, b = -2.0 * (dx * -300.0 + dy * 350.0 + 2000.0);
                const double c = 300.0 * 300.0 + 350.0 * 350.0 + 2000.0 * 2000.0 - 450.0 * 450.0;
                const double disc = b * b - 4 * a * c;
                if (disc >= 0) nearer((-b - std::sqrt(disc)) / (2 * a), 1.0);
            }
            // Column: vertical axis at x = 1000, z = 2800, radius 250.
            {
                const double a = dx * dx + 1.0, b = -2.0 * (dx * 1000.0 + 2800.0);
                const double c = 1000.0 * 1000.0 + 2800.0 * 2800.0 - 250.0 * 250.0;
                const double disc = b * b - 4 * a * c;
                if (disc >= 0) nearer((-b - std::sqrt(disc)) / (2 * a), 0.9);
            }
            const bool window = z == 4500.0 && std::fabs(z * dx - 700.0) < 450.0 && std::fabs(z * dy + 500.0) < 400.0;
            const uint64_t h = tofdetail::Mix(frameKey + uint64_t(y) * width + x);
            const double noisy = z + (double(h % 2001) / 1000.0 - 1.0) * 2.0;  // +-2 mm
            const double intensity = 60000.0 * shade * std::min(1.0, (1500.0 / z) * (1500.0 / z));
            out[size_t(y) * width + x] =
                window ? 0 : uint16_t(std::min(65534.0, std::max(1.0, std::round(noisy * 65535.0 / 10000.0))));
            out[size_t(plane + y) * width + x] =
                window ? 0 : uint16_t(std::max(1.0, std::min(65534.0, intensity + double(h >> 54))));
        }
    }
}

// The camera's normal raw frame: 640 x 960 values.
inline void GenerateTofRawFrame(uint32_t seed, uint64_t blockId, uint16_t* out) {
    GenerateTofRawFrame(seed, blockId, kTofRawWidth, kTofRawHeight, out);
}

}  // namespace gevemu
