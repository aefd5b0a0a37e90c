#pragma once
// One consistent view of the payload controller's settings, taken under its lock once per
// frame: the grab thread processes a whole frame with it while consumers change the
// controller through the remote port.

#include <cstdint>

namespace ProducerHost {

struct PayloadSettings {
    bool intensityEnabled = true;
    bool rangeEnabled = true;
    bool confidenceEnabled = true;
    uint32_t intensityFormat = 0x01100007;   // Mono16
    uint32_t rangeFormat = 0x026000C0;       // Coord3D_ABC32f
    uint32_t confidenceFormat = 0x011000C7;  // Confidence16
    float invalidA = 0.0f;                   // invalid-data value of each coordinate
    float invalidB = 0.0f;
    float invalidC = 0.0f;
    uint32_t width = 640;
    uint32_t height = 480;
    uint32_t payloadSize = 4915200;
};

}  // namespace ProducerHost
