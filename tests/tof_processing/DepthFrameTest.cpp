// Depth frame processing: the fast path gives the reference's bits, the parts are laid out as
// delivered to consumers, and frames or buffers that do not fit are refused without a write.
#include <tarnoHostProducer/CameraIntrinsics.h>
#include <tarnoHostProducer/DepthFrameFast.h>
#include <tarnoHostProducer/DepthFrameReference.h>
#include <tarnoHostProducer/FrameJob.h>
#include <tarnoHostProducer/PayloadSettings.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ProducerHost;

namespace {

const float cNaN = std::numeric_limits<float>::quiet_NaN();
const float cInf = std::numeric_limits<float>::infinity();
const uint8_t cUntouched = 0xA5;

float floatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A raw frame record over memory of its own, `misalign` bytes past an aligned start.
struct RawFrame {
    RawFrame(uint32_t width, uint32_t height, size_t misalign = 0)
        : width(width), height(height), memory(size_t(width) * height * 4 + 16) {
        record.m_pBuffer = memory.data() + misalign;
        record.m_nSize = size_t(width) * height * 4;
        record.m_nSizeFilled = record.m_nSize;
        record.m_nWidth = width;
        record.m_nHeight = size_t(height) * 2;
        record.m_nFrameID = 4711;
        record.m_nAcquireDate = 0x123456789ABCull;
    }
    void set(uint32_t u, uint32_t v, uint16_t value) {
        std::memcpy(record.m_pBuffer + (size_t(v) * width + u) * 2, &value, 2);
    }
    void setIntensity(uint32_t u, uint32_t v, uint16_t value) { set(u, v + height, value); }

    uint32_t width, height;
    std::vector<uint8_t> memory;
    CDefaultStreamBuffer record{0, nullptr};
};

// A consumer buffer of `size` bytes filled with a marker, `misalign` bytes past an aligned start.
struct Output {
    explicit Output(size_t size, size_t misalign = 0) : memory(size + 16, cUntouched) {
        record.m_pBuffer = memory.data() + misalign;
        record.m_nSize = size;
        record.m_nFrameID = 99;
    }
    size_t offsetOf(size_t part) const {
        return static_cast<uint8_t*>(record.m_MultiPart.m_Part[part].m_pBase) - record.m_pBuffer;
    }
    const uint8_t* data() const { return record.m_pBuffer; }
    template <class T>
    T at(size_t byteOffset) const {
        T value;
        std::memcpy(&value, record.m_pBuffer + byteOffset, sizeof(T));
        return value;
    }

    std::vector<uint8_t> memory;
    CDefaultStreamBuffer record{0, nullptr};
};

enum class Pattern { Random, Zeros, Max, Checker, Ramp };

void fill(RawFrame& frame, Pattern pattern, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> any(1, 65535);
    std::uniform_int_distribution<int> pick(0, 19);
    for (uint32_t v = 0; v < frame.height; ++v) {
        for (uint32_t u = 0; u < frame.width; ++u) {
            uint16_t range = 0;
            switch (pattern) {
                case Pattern::Random: {
                    const int p = pick(rng);
                    range = p < 5 ? 0 : p == 5 ? 65535 : static_cast<uint16_t>(any(rng));
                    break;
                }
                case Pattern::Zeros:
                    range = 0;
                    break;
                case Pattern::Max:
                    range = 65535;
                    break;
                case Pattern::Checker:
                    range = (u + v) % 2 ? 65535 : 0;
                    break;
                case Pattern::Ramp:
                    range = static_cast<uint16_t>((size_t(v) * frame.width + u) * 7);
                    break;
            }
            frame.set(u, v, range);
            frame.setIntensity(u, v, static_cast<uint16_t>(any(rng)));
        }
    }
}

PayloadSettings settingsFor(uint32_t rangeFormat, bool intensity, uint32_t confidenceFormat) {
    PayloadSettings s;
    s.rangeEnabled = rangeFormat != 0;
    if (rangeFormat) s.rangeFormat = rangeFormat;
    s.intensityEnabled = intensity;
    s.confidenceEnabled = confidenceFormat != 0;
    if (confidenceFormat) s.confidenceFormat = confidenceFormat;
    return s;
}

size_t bytesPerPixel(const PayloadSettings& s) {
    size_t bytes = 0;
    if (s.rangeEnabled) bytes += s.rangeFormat == cCoord3D_ABC32f ? 12 : 2;
    if (s.intensityEnabled) bytes += 2;
    if (s.confidenceEnabled) bytes += (s.confidenceFormat == cMono8 || s.confidenceFormat == cConfidence8) ? 1 : 2;
    return bytes;
}

std::string describe(const PayloadSettings& s, const CameraIntrinsics& k) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "range %d/0x%x intensity %d confidence %d/0x%x invalid %g %g %g, %ux%u cx %g cy %g f %g",
                  s.rangeEnabled, s.rangeFormat, s.intensityEnabled, s.confidenceEnabled, s.confidenceFormat,
                  s.invalidA, s.invalidB, s.invalidC, k.width, k.height, k.cx, k.cy, k.f);
    return text;
}

// Same memory and the same delivered record, parts compared by offset.
void expectSameResult(const Output& reference, const Output& fast, const std::string& what) {
    ASSERT_EQ(reference.memory.size(), fast.memory.size());
    const auto mismatch = std::mismatch(reference.memory.begin(), reference.memory.end(), fast.memory.begin());
    EXPECT_TRUE(mismatch.first == reference.memory.end())
        << what << ": first differing byte at " << (mismatch.first - reference.memory.begin());
    const CDefaultStreamBuffer& r = reference.record;
    const CDefaultStreamBuffer& f = fast.record;
    EXPECT_EQ(r.m_nSizeFilled, f.m_nSizeFilled) << what;
    EXPECT_EQ(r.m_nDataSize, f.m_nDataSize) << what;
    EXPECT_EQ(r.m_nPayloadType, f.m_nPayloadType) << what;
    ASSERT_EQ(r.m_MultiPart.m_nNumParts, f.m_MultiPart.m_nNumParts) << what;
    for (size_t i = 0; i < r.m_MultiPart.m_nNumParts; ++i) {
        const auto& a = r.m_MultiPart.m_Part[i];
        const auto& b = f.m_MultiPart.m_Part[i];
        EXPECT_EQ(reference.offsetOf(i), fast.offsetOf(i)) << what;
        EXPECT_EQ(a.m_nSize, b.m_nSize) << what;
        EXPECT_EQ(a.m_nDataType, b.m_nDataType) << what;
        EXPECT_EQ(a.m_nDataFormat, b.m_nDataFormat) << what;
    }
}

const uint32_t cRangeChoices[] = {cCoord3D_ABC32f, cCoord3D_C16, cMono16, 0};
const uint32_t cConfidenceChoices[] = {cConfidence8, cMono8, cConfidence16, cMono16, 0};

struct InvalidSet {
    float a, b, c;
};
const InvalidSet cInvalidSets[] = {
    {0.0f, 0.0f, 0.0f},
    {cNaN, cNaN, cNaN},
    {cInf, -cInf, cNaN},
    {70000.0f, -3.0f, 2.5f},
    {-2.5f, floatFromBits(1), -0.0f},             // a subnormal, negative zero
    {floatFromBits(0x7FA00001), 1e30f, -1e-30f},  // a signalling NaN's bits pass unchanged
};

// Intrinsics as sanitized values: the camera's own, off-centre, and a small odd sensor whose
// rows end in partial vectors.
const CameraIntrinsics cIntrinsicsChoices[] = {
    CameraIntrinsics(),
    {17.25f, 401.75f, 123.4567f, 640, 480},
    {-1000.5f, 900.125f, 3.3e-5f, 37, 5},
};

// The fast path with the machine's widest row loops and with the baseline ones.
struct FastPaths {
    explicit FastPaths(const CameraIntrinsics& intrinsics) : widest(intrinsics), baseline(intrinsics) {
        baseline.useBaselineRowLoops();
    }
    DepthFrameFast widest;
    DepthFrameFast baseline;
};

void compareOnce(DepthFrameReference& reference, FastPaths& fast, const RawFrame& frame,
                 const PayloadSettings& settings, const std::string& what, size_t outMisalign = 0) {
    const size_t size = size_t(frame.width) * frame.height * bytesPerPixel(settings);
    Output expected(size, outMisalign);
    ASSERT_TRUE(reference.process(settings, frame.record, expected.record)) << what;
    for (DepthFrameFast* path : {&fast.widest, &fast.baseline}) {
        Output actual(size, outMisalign);
        ASSERT_TRUE(path->process(settings, frame.record, actual.record)) << what;
        expectSameResult(expected, actual, what + " rows " + path->vectorTarget());
    }
}

TEST(DepthFrame, FastPathGivesTheReferenceBitsForEveryConfiguration) {
    uint32_t seed = 1;
    for (const CameraIntrinsics& intrinsics : cIntrinsicsChoices) {
        DepthFrameReference reference(intrinsics);
        FastPaths fast(intrinsics);
        RawFrame frame(intrinsics.width, intrinsics.height);
        size_t invalidIndex = 0;
        for (uint32_t range : cRangeChoices) {
            for (bool intensity : {true, false}) {
                for (uint32_t confidence : cConfidenceChoices) {
                    fill(frame, Pattern::Random, seed++);
                    PayloadSettings settings = settingsFor(range, intensity, confidence);
                    const InvalidSet& invalid = cInvalidSets[invalidIndex++ % std::size(cInvalidSets)];
                    settings.invalidA = invalid.a;
                    settings.invalidB = invalid.b;
                    settings.invalidC = invalid.c;
                    compareOnce(reference, fast, frame, settings, describe(settings, intrinsics));
                }
            }
        }
    }
}

TEST(DepthFrame, FastPathGivesTheReferenceBitsForSpecialFramesAndInvalidValues) {
    const Pattern patterns[] = {Pattern::Zeros, Pattern::Max, Pattern::Checker, Pattern::Ramp, Pattern::Random};
    for (const CameraIntrinsics& intrinsics : cIntrinsicsChoices) {
        DepthFrameReference reference(intrinsics);
        FastPaths fast(intrinsics);
        RawFrame frame(intrinsics.width, intrinsics.height);
        for (Pattern pattern : patterns) {
            fill(frame, pattern, 77);
            for (const InvalidSet& invalid : cInvalidSets) {
                for (uint32_t range : {cCoord3D_ABC32f, cCoord3D_C16}) {
                    PayloadSettings settings = settingsFor(range, true, cConfidence8);
                    settings.invalidA = invalid.a;
                    settings.invalidB = invalid.b;
                    settings.invalidC = invalid.c;
                    compareOnce(reference, fast, frame, settings,
                                describe(settings, intrinsics) + " pattern " + std::to_string(int(pattern)));
                }
            }
        }
    }
}

TEST(DepthFrame, UnalignedPlanesAndPartsGiveTheSameBytes) {
    const CameraIntrinsics intrinsics = cIntrinsicsChoices[1];
    DepthFrameReference reference(intrinsics);
    FastPaths fast(intrinsics);
    RawFrame aligned(intrinsics.width, intrinsics.height);
    fill(aligned, Pattern::Random, 5);
    for (size_t inMisalign : {0, 1}) {
        RawFrame frame(intrinsics.width, intrinsics.height, inMisalign);
        std::memcpy(frame.record.m_pBuffer, aligned.record.m_pBuffer, aligned.record.m_nSize);
        for (size_t outMisalign : {1, 2, 3}) {
            for (uint32_t range : {cCoord3D_ABC32f, cCoord3D_C16}) {
                const PayloadSettings settings = settingsFor(range, true, cConfidence16);
                const std::string what = describe(settings, intrinsics) + " in+" + std::to_string(inMisalign) +
                                         " out+" + std::to_string(outMisalign);
                compareOnce(reference, fast, frame, settings, what, outMisalign);
                // And the same bytes as from aligned memory.
                const size_t size = size_t(intrinsics.width) * intrinsics.height * bytesPerPixel(settings);
                Output shifted(size, outMisalign), straight(size);
                ASSERT_TRUE(fast.widest.process(settings, frame.record, shifted.record));
                ASSERT_TRUE(fast.baseline.process(settings, aligned.record, straight.record));
                EXPECT_EQ(0, std::memcmp(shifted.data(), straight.data(), size)) << what;
            }
        }
    }
}

// Offsets, sizes, types and formats of the parts for component subsets and formats.
TEST(DepthFrame, PartLayoutFollowsTheEnabledComponents) {
    struct Expected {
        size_t offset, size;
        int32_t type;
        uint64_t format;
    };
    struct Case {
        uint32_t range;
        bool intensity;
        uint32_t confidence;
        std::vector<Expected> parts;
    };
    const size_t px = 640 * 480;
    const Case cases[] = {
        {cCoord3D_ABC32f,
         true,
         cConfidence16,
         {{0, 3686400, 5, cCoord3D_ABC32f}, {3686400, 614400, 1, cMono16}, {4300800, 614400, 9, cConfidence16}}},
        {cCoord3D_C16,
         true,
         cConfidence8,
         {{0, px * 2, 5, cCoord3D_C16}, {px * 2, px * 2, 1, cMono16}, {px * 4, px, 9, cConfidence8}}},
        {cMono16, false, cMono8, {{0, px * 2, 5, cMono16}, {px * 2, px, 9, cMono8}}},
        {cCoord3D_ABC32f, false, 0, {{0, px * 12, 5, cCoord3D_ABC32f}}},
        {cCoord3D_C16, false, 0, {{0, px * 2, 5, cCoord3D_C16}}},
        {0, true, 0, {{0, px * 2, 1, cMono16}}},
        {0, false, cConfidence8, {{0, 307200, 9, cConfidence8}}},
        {0, false, cMono16, {{0, px * 2, 9, cMono16}}},
        {0, true, cConfidence16, {{0, px * 2, 1, cMono16}, {px * 2, px * 2, 9, cConfidence16}}},
        {cCoord3D_ABC32f, false, cMono8, {{0, px * 12, 5, cCoord3D_ABC32f}, {px * 12, px, 9, cMono8}}},
        {0, false, 0, {}},
    };
    DepthFrameReference reference;
    DepthFrameFast fast;
    RawFrame frame(640, 480);
    fill(frame, Pattern::Random, 3);
    for (const Case& c : cases) {
        const PayloadSettings settings = settingsFor(c.range, c.intensity, c.confidence);
        const std::string what = describe(settings, CameraIntrinsics());
        size_t total = 0;
        for (const Expected& e : c.parts) total += e.size;
        for (int path = 0; path < 2; ++path) {
            Output out(total + 100);
            ASSERT_TRUE(path == 0 ? reference.process(settings, frame.record, out.record)
                                  : fast.process(settings, frame.record, out.record))
                << what;
            const CDefaultStreamBuffer& r = out.record;
            ASSERT_EQ(r.m_MultiPart.m_nNumParts, c.parts.size()) << what;
            for (size_t i = 0; i < c.parts.size(); ++i) {
                const MultiPartInfo::Part& part = r.m_MultiPart.m_Part[i];
                EXPECT_EQ(out.offsetOf(i), c.parts[i].offset) << what << " part " << i;
                EXPECT_EQ(part.m_nSize, c.parts[i].size) << what << " part " << i;
                EXPECT_EQ(part.m_nDataType, c.parts[i].type) << what << " part " << i;
                EXPECT_EQ(part.m_nDataFormat, c.parts[i].format) << what << " part " << i;
                EXPECT_EQ(part.m_nWidth, 640u);
                EXPECT_EQ(part.m_nHeight, 480u);
                EXPECT_EQ(part.m_nSource, 0u);
                EXPECT_EQ(part.m_nXOffset + part.m_nYOffset + part.m_nXPadding, 0u);
            }
            for (size_t i = c.parts.size(); i < MultiPartInfo::MAX_PARTS; ++i)
                EXPECT_EQ(r.m_MultiPart.m_Part[i].m_pBase, nullptr);
            EXPECT_EQ(r.m_nSizeFilled, total) << what;
            EXPECT_EQ(r.m_nDataSize, total) << what;
            EXPECT_EQ(r.m_nPayloadType, 10u);
            EXPECT_EQ(r.m_nPixelEndianness, 1);
            EXPECT_EQ(r.m_nFrameID, 4711u);
            EXPECT_EQ(r.m_nAcquireDate, 0x123456789ABCull);
            EXPECT_TRUE(r.m_bNewData);
            EXPECT_FALSE(r.m_bIncomplete);
            EXPECT_FALSE(r.m_bImage);
            EXPECT_FALSE(r.m_bContainsChunks);
            // Nothing written past the parts.
            EXPECT_EQ(out.at<uint8_t>(total), cUntouched) << what;
        }
    }
}

TEST(DepthFrame, PartContentsAtKnownPixels) {
    DepthFrameFast fast;
    RawFrame frame(640, 480);
    fill(frame, Pattern::Random, 11);
    frame.set(320, 240, 65535);  // the principal point
    frame.set(0, 0, 0);
    frame.set(639, 479, 1);
    frame.setIntensity(5, 7, 1234);
    PayloadSettings settings = settingsFor(cCoord3D_ABC32f, true, cConfidence8);
    Output out(640 * 480 * 15);
    ASSERT_TRUE(fast.process(settings, frame.record, out.record));
    const size_t principal = (240 * 640 + 320) * 12;
    EXPECT_EQ(out.at<float>(principal), 0.0f);
    EXPECT_EQ(out.at<float>(principal + 4), 0.0f);
    EXPECT_NEAR(out.at<float>(principal + 8), 10000.0f, 0.01f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.at<uint32_t>(c * 4), 0u);  // invalid point (0, 0, 0)
    const size_t last = (479 * 640 + 639) * 12;
    EXPECT_FLOAT_EQ(out.at<float>(last + 8), 0.15259022f);
    EXPECT_FLOAT_EQ(out.at<float>(last), (639.0f - 320.0f) / 610.0f * 0.15259022f);
    EXPECT_FLOAT_EQ(out.at<float>(last + 4), (479.0f - 240.0f) / 610.0f * 0.15259022f);
    EXPECT_EQ(out.at<uint16_t>(640 * 480 * 12 + (7 * 640 + 5) * 2), 1234);
    const size_t confidence = 640 * 480 * 14;
    EXPECT_EQ(out.at<uint8_t>(confidence), 0);
    EXPECT_EQ(out.at<uint8_t>(confidence + 240 * 640 + 320), 255);
    EXPECT_EQ(out.at<uint8_t>(confidence + 479 * 640 + 639), 255);
}

// The range map's value for invalid pixels from the coordinate C invalid-data value.
TEST(DepthFrame, InvalidRangeValueIsRoundedAndClamped) {
    const struct {
        float invalid;
        uint16_t expected;
    } cases[] = {
        {70000.0f, 65535}, {-3.0f, 0},        {2.5f, 3},         {-2.5f, 0}, {cNaN, 0},
        {3.49f, 3},        {65534.5f, 65535}, {65535.0f, 65535}, {0.5f, 1},  {0.49f, 0},
        {cInf, 65535},     {-cInf, 0},        {1e-45f, 0},       {-0.0f, 0}, {12345.0f, 12345},
    };
    DepthFrameReference reference;
    DepthFrameFast fast;
    RawFrame frame(640, 480);
    fill(frame, Pattern::Checker, 0);
    for (const auto& c : cases) {
        EXPECT_EQ(FrameJob::invalidRangeValue(c.invalid), c.expected) << c.invalid;
        for (uint32_t format : {cCoord3D_C16, cMono16}) {
            PayloadSettings settings = settingsFor(format, false, 0);
            settings.invalidC = c.invalid;
            settings.invalidA = settings.invalidB = 777.0f;  // not used by a range map
            for (int path = 0; path < 2; ++path) {
                Output out(640 * 480 * 2);
                ASSERT_TRUE(path == 0 ? reference.process(settings, frame.record, out.record)
                                      : fast.process(settings, frame.record, out.record));
                EXPECT_EQ(out.at<uint16_t>(0), c.expected) << c.invalid << " path " << path;  // (0,0) invalid
                EXPECT_EQ(out.at<uint16_t>(2), 65535) << c.invalid;                           // (1,0) valid
            }
        }
    }
}

// Enabled parts one byte beyond the buffer: refused, nothing written; exactly fitting: done.
TEST(DepthFrame, BufferOneByteTooSmallIsRefusedUntouched) {
    DepthFrameReference reference;
    DepthFrameFast fast;
    RawFrame frame(640, 480);
    fill(frame, Pattern::Random, 8);
    for (uint32_t range : cRangeChoices) {
        for (uint32_t confidence : {uint32_t(cConfidence8), uint32_t(cMono16), 0u}) {
            const PayloadSettings settings = settingsFor(range, true, confidence);
            const size_t size = 640 * 480 * bytesPerPixel(settings);
            const std::string what = describe(settings, CameraIntrinsics());
            for (int path = 0; path < 2; ++path) {
                Output small(size - 1);
                const bool done = path == 0 ? reference.process(settings, frame.record, small.record)
                                            : fast.process(settings, frame.record, small.record);
                EXPECT_FALSE(done) << what;
                EXPECT_EQ(small.record.m_MultiPart.m_nNumParts, 0u) << what;
                EXPECT_EQ(small.record.m_nSizeFilled, 0u) << what;
                EXPECT_FALSE(small.record.m_bNewData) << what;
                EXPECT_EQ(small.record.m_nFrameID, 99u) << what;
                EXPECT_TRUE(std::all_of(small.memory.begin(), small.memory.end(), [](uint8_t b) {
                    return b == cUntouched;
                })) << what;
                // The same frame into a buffer that fits, right after the refusal.
                Output fits(size);
                EXPECT_TRUE(path == 0 ? reference.process(settings, frame.record, fits.record)
                                      : fast.process(settings, frame.record, fits.record))
                    << what;
                EXPECT_EQ(fits.record.m_nSizeFilled, size);
            }
        }
    }
    // A buffer record without memory holds nothing.
    Output none(0);
    none.record.m_pBuffer = nullptr;
    none.record.m_nSize = 100 << 20;
    EXPECT_FALSE(fast.process(PayloadSettings(), frame.record, none.record));
}

// Raw frames of the wrong geometry, size or completeness and unknown formats: false, the
// consumer's memory and record untouched, and the next good frame processed.
TEST(DepthFrame, UnusableFramesAndFormatsLeaveTheOutputUntouched) {
    struct Case {
        const char* what;
        void (*spoil)(CDefaultStreamBuffer& in, PayloadSettings& settings);
    };
    const Case cases[] = {
        {"width one less", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nWidth = 639; }},
        {"width unset", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nWidth = ~size_t(0); }},
        {"two rows less", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nHeight = 958; }},
        {"odd height", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nHeight = 961; }},
        {"height unset", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nHeight = ~size_t(0); }},
        {"filled one byte short", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nSizeFilled -= 1; }},
        {"filled one byte long", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nSizeFilled += 1; }},
        {"nothing filled", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nSizeFilled = 0; }},
        {"incomplete", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_bIncomplete = true; }},
        {"no memory", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_pBuffer = nullptr; }},
        {"memory smaller than filled", [](CDefaultStreamBuffer& in, PayloadSettings&) { in.m_nSize -= 2; }},
        {"range Mono12", [](CDefaultStreamBuffer&, PayloadSettings& s) { s.rangeFormat = 0x01100005; }},
        {"range Confidence16", [](CDefaultStreamBuffer&, PayloadSettings& s) { s.rangeFormat = cConfidence16; }},
        {"confidence RGB8", [](CDefaultStreamBuffer&, PayloadSettings& s) { s.confidenceFormat = 0x02180014; }},
        {"confidence Coord3D_C16",
         [](CDefaultStreamBuffer&, PayloadSettings& s) { s.confidenceFormat = cCoord3D_C16; }},
    };
    DepthFrameReference reference;
    DepthFrameFast fast;
    for (const Case& c : cases) {
        for (int path = 0; path < 2; ++path) {
            RawFrame frame(640, 480);
            fill(frame, Pattern::Random, 9);
            PayloadSettings settings;
            c.spoil(frame.record, settings);
            Output out(640 * 480 * 16 + 100);
            const bool done = path == 0 ? reference.process(settings, frame.record, out.record)
                                        : fast.process(settings, frame.record, out.record);
            EXPECT_FALSE(done) << c.what << " path " << path;
            EXPECT_EQ(out.record.m_MultiPart.m_nNumParts, 0u) << c.what;
            EXPECT_EQ(out.record.m_nSizeFilled, 0u) << c.what;
            EXPECT_EQ(out.record.m_nPayloadType, 0u) << c.what;
            EXPECT_FALSE(out.record.m_bNewData) << c.what;
            EXPECT_TRUE(std::all_of(out.memory.begin(), out.memory.end(), [](uint8_t b) { return b == cUntouched; }))
                << c.what;
            // Nothing is kept from a refused frame: a good one after it is processed.
            RawFrame good(640, 480);
            fill(good, Pattern::Random, 10);
            Output next(640 * 480 * 16);
            EXPECT_TRUE(path == 0 ? reference.process(PayloadSettings(), good.record, next.record)
                                  : fast.process(PayloadSettings(), good.record, next.record))
                << c.what;
        }
    }
}

// A frame that matches the sensor but not the other way round: a processing built for a
// smaller sensor refuses the camera's full frame.
TEST(DepthFrame, FrameOfAnotherSensorSizeIsRefused) {
    DepthFrameFast fast(CameraIntrinsics{160.0f, 120.0f, 305.0f, 320, 240});
    RawFrame frame(640, 480);
    fill(frame, Pattern::Random, 1);
    Output out(640 * 480 * 16);
    EXPECT_FALSE(fast.process(PayloadSettings(), frame.record, out.record));
    RawFrame small(320, 240);
    fill(small, Pattern::Random, 1);
    EXPECT_TRUE(fast.process(PayloadSettings(), small.record, out.record));
    EXPECT_EQ(out.record.m_nSizeFilled, 320u * 240 * 16);
}

// Sizes that wrap around in 32 bits: 32768 x 32768 pixels of 12 bytes are 3 x 2^32 bytes,
// and the raw frame 2^32 bytes. The plan must see the real sizes.
TEST(DepthFrame, PartSizesAreComputedWithoutWrapping) {
    std::vector<uint8_t> memory(64);
    CDefaultStreamBuffer in(0, nullptr);
    in.m_pBuffer = memory.data();  // never read: the plan is refused first
    in.m_nWidth = 32768;
    in.m_nHeight = 65536;
    in.m_nSizeFilled = in.m_nSize = size_t(1) << 32;
    Output out(4096);
    FrameJob job;
    EXPECT_EQ(FrameJob::prepare(in, 32768, 32768, PayloadSettings(), out.record, job),
              FrameJob::Result::BufferTooSmall);
    EXPECT_EQ(FrameJob::prepare(in, 32768, 32768, settingsFor(0, false, cConfidence8), out.record, job),
              FrameJob::Result::BufferTooSmall);
    // A wrapped filled size does not pass as a frame.
    in.m_nSizeFilled = 0;
    EXPECT_EQ(FrameJob::prepare(in, 32768, 32768, PayloadSettings(), out.record, job), FrameJob::Result::BadInput);
    EXPECT_TRUE(std::all_of(out.memory.begin(), out.memory.end(), [](uint8_t b) { return b == cUntouched; }));
}

// Intrinsics from the camera: unusable values fall back to the defaults, usable ones stay.
TEST(CameraIntrinsicsTest, UnusableValuesFallBackToDefaults) {
    const CameraIntrinsics d;
    const struct {
        CameraIntrinsics given;
        CameraIntrinsics expected;
        unsigned replaced;
    } cases[] = {
        {{17.25f, 401.75f, 123.5f, 640, 480}, {17.25f, 401.75f, 123.5f, 640, 480}, 0},
        {{-5.0f, 1000.0f, 1e-3f, 4096, 1}, {-5.0f, 1000.0f, 1e-3f, 4096, 1}, 0},
        {{d.cx, d.cy, 0.0f, 640, 480}, d, 1},
        {{d.cx, d.cy, -610.0f, 640, 480}, d, 1},
        {{d.cx, d.cy, cNaN, 640, 480}, d, 1},
        {{d.cx, d.cy, cInf, 640, 480}, d, 1},
        {{d.cx, d.cy, floatFromBits(1), 640, 480}, d, 1},  // subnormal: 1/f is infinite
        {{cNaN, -cInf, 610.0f, 640, 480}, d, 2},
        {{d.cx, d.cy, d.f, 0, 0}, d, 2},
        {{d.cx, d.cy, d.f, 4097, 0xFFFFFFFFu}, d, 2},
        {{cNaN, cNaN, cNaN, 0, 0}, d, 5},
    };
    for (const auto& c : cases) {
        CameraIntrinsics k = c.given;
        EXPECT_EQ(k.sanitize(), c.replaced) << describe(PayloadSettings(), c.given);
        EXPECT_EQ(k.cx, c.expected.cx);
        EXPECT_EQ(k.cy, c.expected.cy);
        EXPECT_EQ(k.f, c.expected.f);
        EXPECT_EQ(k.width, c.expected.width);
        EXPECT_EQ(k.height, c.expected.height);
    }
}

}  // namespace

namespace {

// The refusals name their cause in the trace.
TEST(DepthFrameTrace, RefusalsAreTracedWithTheirText) {
    const uint32_t flags = GenTLTraceFlags, level = GenTLTraceLevel;
    GenTLTraceFlags = 0x20;
    GenTLTraceLevel = 2;
    DepthFrameFast fast;
    RawFrame frame(640, 480);
    fill(frame, Pattern::Random, 2);
    const struct {
        PayloadSettings settings;
        size_t size;
        const char* trace;
    } cases[] = {
        {PayloadSettings(), 4915200 - 1, "Insufficient output buffer size."},
        {settingsFor(0x01100005, true, cConfidence8), 4915200,
         "Processing: Unexpected/unsupported pixel format for range component!"},
        {settingsFor(0, true, 0x02180014), 4915200,
         "Processing: Unexpected/unsupported pixel format for confidence component!"},
    };
    for (const auto& c : cases) {
        Output out(c.size);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fast.process(c.settings, frame.record, out.record));
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_NE(trace.find(c.trace), std::string::npos) << trace;
    }
    GenTLTraceFlags = flags;
    GenTLTraceLevel = level;
}

}  // namespace
