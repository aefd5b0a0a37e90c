// Processing of raw depth frames into multi-part buffers: any raw frame (geometry, filled
// size, completeness, pixels, alignment), any settings (components, formats also outside
// the allowed sets, invalid values), any intrinsics the camera reports, any output size.
//
// Input:
//   u8 flags      bit 0: the camera's 640 x 480 sensor, else a small one (u8 width, u8
//                 height follow, 1..48 each);
//                 bit 1: raw intrinsics (u32 bits of cx, cy, f) else centred ones;
//                 bit 2: the sensor's width as any u16 (its sanitising); bit 3: the raw
//                 frame's geometry as any u16 x u16; bit 4: its filled size as any u32 below
//                 its memory; bit 5: incomplete; bit 6: output size as any u32 below
//                 16 bytes per pixel, else the needed size plus an i8
//   u8 enables    bits 0-2: intensity, range, confidence
//   3 x format    u8 index into the known codes, 0xFF: a u32 follows
//   3 x u32       invalid values A, B, C (float bits)
//   u8 align      bits 0-1: input offset, bits 2-3: output offset
//   rest          the frame's bytes, repeated
//
// Checks: the output never reaches outside the consumer's buffer (guard bytes on both
// sides); a refused frame leaves the buffer's delivered fields alone; a processed one
// lists contiguous parts inside the buffer that add up to the filled size; and the result
// equals the plain reference processing bit for bit.
#include "FuzzInput.h"
#include "TarnoFixture.h"

#include <tarnoHostProducer/DepthFrameReference.h>
#include <tarnoHostProducer/Processing.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace fuzz {
namespace {
const uint32_t kFormats[] = {0x01080001, 0x01100005, 0x01100007, 0x02180014, 0x026000C0,
                             0x011000B8, 0x010800C6, 0x011000C7, 0x00000000};
const size_t kGuard = 64;
const uint8_t kGuardByte = 0xCD;

uint32_t Format(Input& in) {
    const uint8_t i = in.U8();
    return i == 0xFF ? in.U32() : kFormats[i % (sizeof(kFormats) / sizeof(kFormats[0]))];
}

float FloatBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

size_t PartBytes(uint32_t format, bool confidence) {
    if (format == 0x026000C0) return 12;
    if (confidence && (format == 0x01080001 || format == 0x010800C6)) return 1;
    return 2;
}

// The reference processing for these intrinsics; its per-pixel ray tables are costly to
// build, so the last one is kept (it depends on nothing else).
const ProducerHost::DepthFrameReference& Reference(const ProducerHost::CameraIntrinsics& intrinsics) {
    static ProducerHost::CameraIntrinsics last;
    static std::unique_ptr<ProducerHost::DepthFrameReference> reference;
    if (!reference || std::memcmp(&last, &intrinsics, sizeof(last)) != 0) {
        reference = std::make_unique<ProducerHost::DepthFrameReference>(intrinsics);
        last = intrinsics;
    }
    return *reference;
}

// Consumer memory with guard bytes in front of and behind the buffer.
struct Consumer {
    Consumer(size_t size, size_t offset) : memory(kGuard + offset + size + kGuard, kGuardByte), offset(offset) {
        buffer.m_pBuffer = memory.data() + kGuard + offset;
        buffer.m_nSize = size;
        buffer.m_nSizeFilled = 0x5A5A;  // a refused frame leaves it
        buffer.m_nFrameID = 0x77;
    }
    void CheckGuards() const {
        static const std::vector<uint8_t> guard(kGuard + 3, kGuardByte);
        const size_t front = kGuard + offset;
        FUZZ_CHECK(std::memcmp(memory.data(), guard.data(), front) == 0);
        FUZZ_CHECK(std::memcmp(memory.data() + front + buffer.m_nSize, guard.data(), kGuard) == 0);
    }
    std::vector<uint8_t> memory;
    size_t offset;
    CDefaultStreamBuffer buffer{0, nullptr};
};
}  // namespace

int FuzzOne(const uint8_t* data, size_t size) {
    TarnoFixture& fixture = TarnoFixture::Instance();
    Input in(data, size);
    const uint8_t flags = in.U8();
    uint32_t width = 640, height = 480;
    if (!(flags & 1)) {
        width = 1 + in.U8() % 48;
        height = 1 + in.U8() % 48;
    }
    if (flags & 4) width = in.U16() % 5000;  // 0 and above 4096 are replaced by the default
    float cx = float(width) / 2, cy = float(height) / 2, f = 600.0f;
    if (flags & 2) {
        cx = FloatBits(in.U32());
        cy = FloatBits(in.U32());
        f = FloatBits(in.U32());
    }
    auto& camera = fixture.Camera();
    camera.SetU32("SensorWidth_pValue", width);
    camera.SetU32("SensorHeight_pValue", height);
    camera.SetFloat("Scan3dPrincipalPointU_pValue", cx);
    camera.SetFloat("Scan3dPrincipalPointV_pValue", cy);
    camera.SetFloat("Scan3dFocalLength_pValue", f);
    auto table = std::make_shared<ProducerHost::TarnoRegisters>(fixture.Forwarder());
    ProducerHost::Processing processing;
    processing.initialize(table, nullptr);
    const ProducerHost::CameraIntrinsics intrinsics = processing.intrinsics();
    const uint32_t w = intrinsics.width, h = intrinsics.height;

    ProducerHost::PayloadSettings settings;
    const uint8_t enables = in.U8();
    settings.intensityEnabled = enables & 1;
    settings.rangeEnabled = enables & 2;
    settings.confidenceEnabled = enables & 4;
    settings.intensityFormat = Format(in);
    settings.rangeFormat = Format(in);
    settings.confidenceFormat = Format(in);
    settings.invalidA = FloatBits(in.U32());
    settings.invalidB = FloatBits(in.U32());
    settings.invalidC = FloatBits(in.U32());
    settings.width = w;
    settings.height = h;
    const uint8_t align = in.U8();

    // The raw frame: range plane over intensity plane.
    size_t frameWidth = w, frameHeight = 2 * size_t(h);
    if (flags & 8) {
        frameWidth = in.U16() % 700;
        frameHeight = in.U16() % 1000;
    }
    const size_t frameBytes = frameWidth * frameHeight * 2;
    std::vector<uint8_t> frameMemory(frameBytes + 3);
    uint8_t* frame = frameMemory.data() + (align & 3);
    const std::vector<uint8_t> pixels = in.Bytes(in.Remaining());
    // Whole copies of the input's bytes (few compares: the fuzzer traces every one).
    const std::vector<uint8_t> fill =
        pixels.empty() ? std::vector<uint8_t>{0x10, 0x00, 0x00, 0x00, 0xFF, 0xFF} : pixels;
    for (size_t done = 0; done < frameBytes; done += fill.size())
        std::memcpy(frame + done, fill.data(), std::min(fill.size(), frameBytes - done));
    CDefaultStreamBuffer raw(0, nullptr);
    raw.m_pBuffer = frame;
    raw.m_nSize = frameBytes;
    raw.m_nSizeFilled = (flags & 16) && frameBytes ? (size_t(data[size - 1]) * 7919) % (frameBytes + 1) : frameBytes;
    raw.m_nWidth = frameWidth;
    raw.m_nHeight = frameHeight;
    raw.m_bIncomplete = (flags & 32) != 0;
    raw.m_nFrameID = 4242;
    raw.m_nAcquireDate = 99;

    size_t needed = 0;
    if (settings.rangeEnabled) needed += size_t(w) * h * PartBytes(settings.rangeFormat, false);
    if (settings.intensityEnabled) needed += size_t(w) * h * 2;
    if (settings.confidenceEnabled) needed += size_t(w) * h * PartBytes(settings.confidenceFormat, true);
    // The needed size give or take two bytes, or anything up to 16 bytes per pixel.
    const int delta = int(int8_t(size > 1 ? data[size - 2] : 0)) % 3;
    size_t outSize = delta < 0 && needed < size_t(-delta) ? 0 : size_t(ptrdiff_t(needed) + delta);
    if (flags & 64) outSize = (size_t(size > 2 ? data[size - 3] : 0) * 104729) % (size_t(w) * h * 16 + 1);

    Consumer fast(outSize, (align >> 2) & 3), reference(outSize, (align >> 2) & 3);
    const bool done = processing.process(settings, raw, fast.buffer);
    fast.CheckGuards();
    const bool expected = Reference(intrinsics).process(settings, raw, reference.buffer);
    reference.CheckGuards();
    FUZZ_CHECK(done == expected);
    const CDefaultStreamBuffer& out = fast.buffer;
    if (!done) {
        FUZZ_CHECK(out.m_nSizeFilled == 0x5A5A && out.m_nFrameID == 0x77 && out.m_MultiPart.m_nNumParts == 0);
    } else {
        FUZZ_CHECK(out.m_nSizeFilled <= out.m_nSize);
        FUZZ_CHECK(out.m_nSizeFilled == reference.buffer.m_nSizeFilled);
        FUZZ_CHECK(out.m_nFrameID == raw.m_nFrameID);
        FUZZ_CHECK(out.m_MultiPart.m_nNumParts <= 3);
        FUZZ_CHECK(out.m_MultiPart.m_nNumParts == reference.buffer.m_MultiPart.m_nNumParts);
        const uint8_t* next = out.m_pBuffer;
        for (size_t i = 0; i < out.m_MultiPart.m_nNumParts; ++i) {
            const auto& p = out.m_MultiPart.m_Part[i];
            const auto& r = reference.buffer.m_MultiPart.m_Part[i];
            FUZZ_CHECK(static_cast<const uint8_t*>(p.m_pBase) == next);
            FUZZ_CHECK(p.m_nSize == r.m_nSize && p.m_nDataFormat == r.m_nDataFormat && p.m_nDataType == r.m_nDataType);
            FUZZ_CHECK(p.m_nWidth == w && p.m_nHeight == h);
            next += p.m_nSize;
        }
        FUZZ_CHECK(next == out.m_pBuffer + out.m_nSizeFilled);
        FUZZ_CHECK(std::memcmp(out.m_pBuffer, reference.buffer.m_pBuffer, out.m_nSizeFilled) == 0);
    }
    fixture.RestoreCamera();
    return 0;
}
}  // namespace fuzz
