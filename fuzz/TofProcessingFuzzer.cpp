// The ToF depth frame processing with any raw frame and any settings: sensor geometry and
// intrinsics, raw frame fields (size, geometry, completeness), enabled components, pixel
// formats, invalid values and the consumer buffer's size. Buffers are exact-size heap
// blocks, so a write past a part or a read past the raw frame is an AddressSanitizer
// report; a refused frame must leave the consumer's buffer untouched, and a processed one
// must lay its parts inside the buffer, back to back.

#include "FuzzInput.h"

#include <tarnoHostProducer/CameraIntrinsics.h>
#include <tarnoHostProducer/DepthFrameFast.h>
#include <tarnoHostProducer/PayloadSettings.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>

#include <cstring>
#include <vector>

namespace {
const uint32_t kFormats[] = {0x01080001, 0x01100005, 0x01100007, 0x02180014,
                             0x026000C0, 0x011000B8, 0x010800C6, 0x011000C7};

uint32_t PickFormat(fuzz::Input& in) {
    const uint8_t pick = in.U8();
    return pick < 2 * sizeof(kFormats) / sizeof(kFormats[0]) ? kFormats[pick % 8] : in.U32();
}

float PickFloat(fuzz::Input& in) {
    const uint32_t bits = in.U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
}  // namespace

int fuzz::FuzzOne(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    // Small sensors keep one input fast; the geometry rules are the same at any size.
    ProducerHost::CameraIntrinsics intrinsics;
    intrinsics.width = 1 + in.U8() % 24;
    intrinsics.height = 1 + in.U8() % 16;
    if (in.Bit()) {
        intrinsics.cx = PickFloat(in);
        intrinsics.cy = PickFloat(in);
        intrinsics.f = PickFloat(in);
    }
    intrinsics.sanitize();
    ProducerHost::DepthFrameFast processing(intrinsics);

    ProducerHost::PayloadSettings settings;
    const uint8_t enabled = in.U8();
    settings.intensityEnabled = enabled & 1;
    settings.rangeEnabled = enabled & 2;
    settings.confidenceEnabled = enabled & 4;
    settings.intensityFormat = PickFormat(in);
    settings.rangeFormat = PickFormat(in);
    settings.confidenceFormat = PickFormat(in);
    settings.invalidA = PickFloat(in);
    settings.invalidB = PickFloat(in);
    settings.invalidC = PickFloat(in);
    settings.width = intrinsics.width;
    settings.height = intrinsics.height;

    // The raw frame: mostly the sensor's geometry, sometimes not.
    const uint32_t w = in.Bit() ? 1 + in.U8() % 24 : intrinsics.width;
    const uint32_t h2 = in.Bit() ? 1 + in.U8() % 40 : 2 * intrinsics.height;
    const size_t rawBytes = size_t(w) * h2 * 2;
    std::vector<uint8_t> raw = in.Bytes(rawBytes);
    raw.resize(rawBytes, 0);
    std::unique_ptr<uint8_t[]> rawMemory(new uint8_t[rawBytes ? rawBytes : 1]);
    std::memcpy(rawMemory.get(), raw.data(), rawBytes);
    CDefaultStreamBuffer input(0, nullptr);
    FUZZ_CHECK(input.Initialize(rawBytes ? rawBytes : 1, rawMemory.get(), nullptr) == GC_ERR_SUCCESS);
    input.m_nWidth = w;
    input.m_nHeight = h2;
    input.m_nSizeFilled = in.Bit() ? in.U32() % (rawBytes + 8) : rawBytes;
    if (input.m_nSizeFilled > input.m_nSize) input.m_nSizeFilled = input.m_nSize;
    input.m_bIncomplete = in.U8() == 0xFF;
    input.m_nFrameID = in.U64();

    // The consumer buffer: around the size the enabled parts need.
    const size_t pixels = size_t(intrinsics.width) * intrinsics.height;
    const size_t outBytes = 1 + in.U16() % (pixels * 16 + 16);
    std::unique_ptr<uint8_t[]> outMemory(new uint8_t[outBytes]);
    std::memset(outMemory.get(), 0xA5, outBytes);
    CDefaultStreamBuffer output(1, nullptr);
    FUZZ_CHECK(output.Initialize(outBytes, outMemory.get(), nullptr) == GC_ERR_SUCCESS);
    output.ResetData();
    const size_t filledBefore = output.m_nSizeFilled;

    const bool processed = processing.process(settings, input, output);
    if (!processed) {
        FUZZ_CHECK(output.m_nSizeFilled == filledBefore);
        FUZZ_CHECK(output.m_MultiPart.m_nNumParts == 0);
        for (size_t i = 0; i < outBytes; ++i) FUZZ_CHECK(outMemory[i] == 0xA5);
        return 0;
    }
    FUZZ_CHECK(output.m_MultiPart.m_nNumParts <= 3);
    size_t offset = 0;
    for (size_t i = 0; i < output.m_MultiPart.m_nNumParts; ++i) {
        const MultiPartInfo::Part& p = output.m_MultiPart.m_Part[i];
        FUZZ_CHECK(static_cast<uint8_t*>(p.m_pBase) == outMemory.get() + offset);
        FUZZ_CHECK(p.m_nWidth == intrinsics.width && p.m_nHeight == intrinsics.height);
        offset += p.m_nSize;
        FUZZ_CHECK(offset <= outBytes);
    }
    FUZZ_CHECK(output.m_nSizeFilled == offset);
    return 0;
}
