#pragma once
// One raw depth frame checked and laid out for one consumer buffer: where the range and
// intensity planes are, which parts to write where, with which invalid values. Built before
// any byte of the output is written, so a frame that cannot be processed leaves the consumer's
// buffer untouched; shared by the reference and the fast processing.

#include "PayloadSettings.h"

#include <GenTLProducerBase/MultiPartInfo.h>

#include <cstddef>
#include <cstdint>

class CDefaultStreamBuffer;

namespace ProducerHost {

// PFNC codes of the formats the parts are written in.
enum PartFormat : uint32_t {
    cMono8 = 0x01080001,
    cMono16 = 0x01100007,
    cCoord3D_ABC32f = 0x026000C0,
    cCoord3D_C16 = 0x011000B8,
    cConfidence8 = 0x010800C6,
    cConfidence16 = 0x011000C7,
};

// Range value d stands for d x this many millimetres (10000 / 65535; bits 0x3E1C409C).
constexpr float cRangeUnitMillimetres = 0.15259022f;

enum class RangeOutput : uint8_t { None, PointCloud, RangeMap };
enum class ConfidenceOutput : uint8_t { None, Byte, Word };

struct FrameJob {
    enum class Result { Ready, BadInput, UnsupportedRangeFormat, UnsupportedConfidenceFormat, BufferTooSmall };

    uint32_t width = 0;
    uint32_t height = 0;
    // Planes of width x height little-endian 16-bit values; not necessarily 2-byte aligned.
    const uint8_t* range = nullptr;
    const uint8_t* intensity = nullptr;

    RangeOutput rangeOutput = RangeOutput::None;
    bool intensityOutput = false;
    ConfidenceOutput confidenceOutput = ConfidenceOutput::None;
    // Destinations inside the consumer's memory; null for parts not written.
    uint8_t* rangeDestination = nullptr;
    uint8_t* intensityDestination = nullptr;
    uint8_t* confidenceDestination = nullptr;

    float invalidPoint[3] = {0.0f, 0.0f, 0.0f};
    uint16_t invalidRange = 0;

    MultiPartInfo parts;
    size_t totalSize = 0;

    // Checks the raw frame against the sensor geometry (width, height) and plans the enabled
    // parts into `out`'s memory. Traces the unsupported-format and insufficient-size cases;
    // writes nothing to `out`.
    static Result prepare(const CDefaultStreamBuffer& in, uint32_t width, uint32_t height,
                          const PayloadSettings& settings, const CDefaultStreamBuffer& out, FrameJob& job);

    // The delivered-data fields of a complete multi-part result.
    void publish(const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out) const;

    // The range map's value for invalid pixels: nearest integer, halves away from zero,
    // clamped to 0..65535, NaN as 0.
    static uint16_t invalidRangeValue(float value);
};

}  // namespace ProducerHost
