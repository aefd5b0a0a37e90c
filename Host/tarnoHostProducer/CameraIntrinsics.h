#pragma once
// The pinhole model of the depth sensor: principal point, focal length and sensor size, with
// the values the camera is built with. Only validated values reach the ray tables.

#include <cstdint>

namespace ProducerHost {

struct CameraIntrinsics {
    // Larger sensors are not made by this camera family; the bound also keeps every part size
    // of a frame (up to 16 bytes per pixel) within 32 bits.
    static constexpr uint32_t cMaxSide = 4096;

    float cx = 320.0f;  // principal point column
    float cy = 240.0f;  // principal point row
    float f = 610.0f;   // focal length in pixels
    uint32_t width = 640;
    uint32_t height = 480;

    // Replaces every value that cannot describe a sensor by its default and traces it: a
    // principal point that is not finite, a focal length that is not finite and positive (or
    // whose reciprocal is not), a width or height of 0 or above cMaxSide. Returns the number of
    // values replaced.
    unsigned sanitize();

    // The sensor size rule of sanitize() alone. The payload controller applies it to the size
    // it publishes, so that Width, Height and PayloadSize describe the parts delivered.
    static unsigned sanitizeSensorSize(uint32_t& width, uint32_t& height);
};

}  // namespace ProducerHost
