// The grab thread processes frames while a consumer flips formats and components through the
// host registers: every delivered buffer is one consistent state, its parts as the reference
// writes them for the settings its part list names (run under ThreadSanitizer too).
#include "HostTable.h"

#include <tarnoHostProducer/DepthFrameReference.h>
#include <tarnoHostProducer/FrameJob.h>
#include <tarnoHostProducer/Processing.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace ProducerHost;
using host_registers::HostTable;
using R = TarnoRegisters;

namespace {

// The settings a delivered part list stands for; false when the list is no possible layout.
bool settingsOfParts(const MultiPartInfo& parts, PayloadSettings& s) {
    s = PayloadSettings();
    s.rangeEnabled = s.intensityEnabled = s.confidenceEnabled = false;
    const size_t pixels = 640 * 480;
    int last = -1;  // parts come in the order range, intensity, confidence
    for (size_t i = 0; i < parts.m_nNumParts; ++i) {
        const MultiPartInfo::Part& p = parts.m_Part[i];
        const uint32_t format = static_cast<uint32_t>(p.m_nDataFormat);
        int kind;
        size_t bytes;
        if (p.m_nDataType == 5) {
            kind = 0;
            s.rangeEnabled = true;
            s.rangeFormat = format;
            bytes = format == R::Coord3D_ABC32f ? 12 : 2;
        } else if (p.m_nDataType == 1) {
            kind = 1;
            s.intensityEnabled = true;
            bytes = 2;
        } else if (p.m_nDataType == 9) {
            kind = 2;
            s.confidenceEnabled = true;
            s.confidenceFormat = format;
            bytes = (format == R::Mono8 || format == R::Confidence8) ? 1 : 2;
        } else {
            return false;
        }
        if (kind <= last || p.m_nSize != pixels * bytes) return false;
        last = kind;
    }
    return true;
}

TEST(ProcessingThreads, EveryFrameIsOneConsistentSettingWhileFormatsFlip) {
    HostTable t;
    Processing processing;
    processing.initialize(t.table, t.controller);
    const DepthFrameReference reference(processing.intrinsics());

    std::vector<uint8_t> raw(640 * 480 * 4);
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> value(0, 65535);
    for (size_t i = 0; i < raw.size() / 2; ++i) {
        const uint16_t v = (i % 5 == 0) ? 0 : static_cast<uint16_t>(value(rng));
        std::memcpy(raw.data() + i * 2, &v, 2);
    }
    CDefaultStreamBuffer in(0, nullptr);
    in.m_pBuffer = raw.data();
    in.m_nSize = in.m_nSizeFilled = raw.size();
    in.m_nWidth = 640;
    in.m_nHeight = 960;

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    int inconsistent = 0;
    std::thread grab([&] {
        std::vector<uint8_t> memory(640 * 480 * 16), expected(640 * 480 * 16);
        while (!done.load() || frames.load() < 30) {
            CDefaultStreamBuffer out(0, nullptr), check(0, nullptr);
            out.m_pBuffer = memory.data();
            out.m_nSize = memory.size();
            check.m_pBuffer = expected.data();
            check.m_nSize = expected.size();
            PayloadSettings s;
            if (!processing.process(in, out) || !settingsOfParts(out.m_MultiPart, s) ||
                !reference.process(s, in, check) || check.m_nSizeFilled != out.m_nSizeFilled ||
                std::memcmp(memory.data(), expected.data(), out.m_nSizeFilled) != 0)
                ++inconsistent;
            ++frames;
        }
    });

    const uint32_t rangeFormats[] = {R::Mono16, R::Coord3D_ABC32f, R::Coord3D_C16};
    const uint32_t confidenceFormats[] = {R::Confidence8, R::Mono16, R::Mono8, R::Confidence16};
    bool ok = true;
    for (int i = 0; (i < 300 || frames.load() < 30) && ok; ++i) {
        ok = t.Write("ComponentSelector_pValue", R::Range) && t.Write("PixelFormat_pValue", rangeFormats[i % 3]) &&
             t.Write("ComponentEnable_pValue", i % 5 != 0) && t.Write("ComponentSelector_pValue", R::Intensity) &&
             t.Write("ComponentEnable_pValue", i % 2) && t.Write("ComponentSelector_pValue", R::Confidence) &&
             t.Write("PixelFormat_pValue", confidenceFormats[i % 4]);
    }
    done = true;
    grab.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(inconsistent, 0) << "of " << frames.load() << " frames";
}

}  // namespace
