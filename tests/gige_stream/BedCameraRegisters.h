// Register addresses of the bed's camera kinds: where to find the geometry and how to
// start and stop the camera.
#ifndef TESTS_GIGE_STREAM_BEDCAMERAREGISTERS_H
#define TESTS_GIGE_STREAM_BEDCAMERAREGISTERS_H

#include <cstdint>

struct CameraRegisters {
    uint64_t width, height, start;
    uint32_t startValue;
    uint64_t stop;
    uint32_t stopValue;
};
// Our emulator, and Debian's aravis simulator.
constexpr CameraRegisters cEmulator = {0xA000, 0xA004, 0xA014, 1, 0xA018, 1};
constexpr CameraRegisters cAravisFake = {0x100, 0x104, 0x124, 1, 0x124, 0};

#endif
