#pragma once
// The ToF data stream's processing of raw depth frames: reads the camera's intrinsics once,
// when the stream is initialised, and turns each raw frame (range plane over intensity plane)
// into the parts of a multi-part buffer that the payload controller's settings ask for. The
// work is done by DepthFrameFast; DepthFrameReference defines its result.

#include "CameraIntrinsics.h"
#include "DepthFrameFast.h"
#include "PayloadSettings.h"

#include <GenTLProducerBase/GenTLTrace.h>

#include <cstdint>
#include <memory>

class CDefaultStreamBuffer;

namespace ProducerHost {

class TarnoRegisters;
class PayloadController;
using RegMapPtr = std::shared_ptr<TarnoRegisters>;
using PayloadControllerPtr = std::shared_ptr<PayloadController>;

class Processing {
public:
    using Intrinsics = CameraIntrinsics;

    Processing();

    // Keeps the device's register table and payload controller, reads the intrinsics (unusable
    // values fall back to the defaults) and builds the ray tables. The sensor size is the
    // controller's, which its Width, Height and PayloadSize describe; without a controller it
    // is read from the table. Runs before the grab thread.
    void initialize(RegMapPtr regMap, PayloadControllerPtr payloadController);

    // One raw frame into the parts that one snapshot of the controller's settings enables.
    // False leaves `out` untouched: a frame of the wrong geometry, size or completeness, an
    // unsupported format or a buffer too small for the parts. The ToF stream passes its
    // CStreamBufferGEV records.
    bool process(const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out);
    // The same with settings given by the caller.
    bool process(const PayloadSettings& settings, const CDefaultStreamBuffer& in, CDefaultStreamBuffer& out);

    // Whole-plane forms of the range parts over `height` rows of the sensor's width.
    void calculatePointCloud(uint32_t width, uint32_t height, const uint16_t* range, void* out,
                             const float invalidPoint[3]);
    void calculateRangeMap(uint32_t width, uint32_t height, const uint16_t* range, void* out, uint16_t invalidValue);

    const Intrinsics& intrinsics() const { return m_intrinsics; }

    // The intrinsics from a register table with the host table's register names, each failed
    // read traced and left at its default, then sanitized.
    template <class Registers>
    static Intrinsics readIntrinsics(const Registers& registers);
    // The same with the sensor size given instead of read.
    template <class Registers>
    static Intrinsics readIntrinsics(const Registers& registers, uint32_t width, uint32_t height);

private:
    template <class Registers>
    static void readOptics(const Registers& registers, Intrinsics& intrinsics);
    template <class Reg, class T>
    static void readInto(const Reg& reg, T& value, const char* failure);
    template <class Reg, class T>
    static auto readValue(const Reg& reg, T& value) -> decltype(reg.get(value));
    template <class Reg, class T>
    static bool readValue(const std::shared_ptr<Reg>& reg, T& value);
    template <class Reg, class T>
    static bool readValue(Reg* reg, T& value);

    RegMapPtr m_ptrRegMap;
    PayloadControllerPtr m_ptrPayloadController;
    Intrinsics m_intrinsics;
    DepthFrameFast m_fast;
};

// A register held by value, or by pointer (raw or shared).
template <class Reg, class T>
auto Processing::readValue(const Reg& reg, T& value) -> decltype(reg.get(value)) {
    return reg.get(value);
}

template <class Reg, class T>
bool Processing::readValue(const std::shared_ptr<Reg>& reg, T& value) {
    return reg && reg->get(value);
}

template <class Reg, class T>
bool Processing::readValue(Reg* reg, T& value) {
    return reg && reg->get(value);
}

template <class Reg, class T>
void Processing::readInto(const Reg& reg, T& value, const char* failure) {
    T read{};
    if (readValue(reg, read))
        value = read;
    else if (GenTLTraceOn(0x10, 1))
        GenTLTrace("%s", failure);
}

template <class Registers>
void Processing::readOptics(const Registers& registers, Intrinsics& intrinsics) {
    readInto(registers.Scan3dPrincipalPointU_pValue, intrinsics.cx, "Failed to read Scan3dPrincipalPointU_pValue");
    readInto(registers.Scan3dPrincipalPointV_pValue, intrinsics.cy, "Failed to read Scan3dPrincipalPointV_pValue");
    readInto(registers.Scan3dFocalLength_pValue, intrinsics.f, "Failed to read Scan3dFocalLength_pValue");
}

template <class Registers>
Processing::Intrinsics Processing::readIntrinsics(const Registers& registers) {
    Intrinsics intrinsics;
    readOptics(registers, intrinsics);
    readInto(registers.SensorWidth_pValue, intrinsics.width, "Failed to read SensorWidth_pValue");
    readInto(registers.SensorHeight_pValue, intrinsics.height, "Failed to read SensorHeigt_pValue");
    intrinsics.sanitize();
    return intrinsics;
}

template <class Registers>
Processing::Intrinsics Processing::readIntrinsics(const Registers& registers, uint32_t width, uint32_t height) {
    Intrinsics intrinsics;
    readOptics(registers, intrinsics);
    intrinsics.width = width;
    intrinsics.height = height;
    intrinsics.sanitize();
    return intrinsics;
}

}  // namespace ProducerHost
