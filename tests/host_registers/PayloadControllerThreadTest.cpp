// The grab thread takes snapshots while a consumer flips formats and components through the
// host registers: every snapshot is one consistent state (run under ThreadSanitizer too).
#include "HostTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using host_registers::HostTable;
using host_registers::LastError;
using R = ProducerHost::TarnoRegisters;

namespace {

uint64_t Bytes(uint32_t format) {
    return format == R::Mono8 || format == R::Confidence8 ? 1 : format == R::Coord3D_ABC32f ? 12 : 2;
}

TEST(PayloadControllerThreads, SnapshotsStayConsistentWhileFormatsFlip) {
    HostTable t;
    std::atomic<bool> done{false};
    std::atomic<int> snapshots{0};
    std::atomic<int> inconsistent{0};

    std::thread reader([&] {
        const std::set<uint32_t> range = {R::Mono16, R::Coord3D_C16, R::Coord3D_ABC32f};
        const std::set<uint32_t> confidence = {R::Mono8, R::Confidence8, R::Mono16, R::Confidence16};
        while (!done.load() || snapshots.load() < 100) {
            const ProducerHost::PayloadSettings s = t.controller->snapshot();
            uint64_t payload = 0;
            if (s.intensityEnabled) payload += uint64_t{s.width} * s.height * Bytes(s.intensityFormat);
            if (s.rangeEnabled) payload += uint64_t{s.width} * s.height * Bytes(s.rangeFormat);
            if (s.confidenceEnabled) payload += uint64_t{s.width} * s.height * Bytes(s.confidenceFormat);
            // The payload size is computed from the very formats and flags it is taken with.
            const bool matches = payload == s.payloadSize && range.count(s.rangeFormat) == 1 &&
                                 confidence.count(s.confidenceFormat) == 1 && s.intensityFormat == R::Mono16;
            if (!matches) ++inconsistent;
            // The single queries may interleave with writes, but never fail.
            (void)t.controller->isComponentEnabled(R::Range);
            (void)t.controller->getPixelFormat(R::Confidence);
            (void)t.controller->payloadSizeGet();
            ++snapshots;
        }
    });

    const uint32_t rangeFormats[] = {R::Mono16, R::Coord3D_ABC32f, R::Coord3D_C16};
    const uint32_t confidenceFormats[] = {R::Confidence8, R::Mono16, R::Mono8, R::Confidence16};
    bool ok = true;
    for (int i = 0; i < 3000 && ok; ++i) {
        ok = t.Write("ComponentSelector_pValue", R::Range) && t.Write("PixelFormat_pValue", rangeFormats[i % 3]) &&
             t.Write("ComponentEnable_pValue", i % 5 != 0) && t.Write("ComponentSelector_pValue", R::Confidence) &&
             t.Write("PixelFormat_pValue", confidenceFormats[i % 4]);
        // The chain moves the output mode with the range format in the same step.
        const uint32_t mode = t.ReadU32("Scan3dOutputMode_pValue");
        ok = ok && mode == (rangeFormats[i % 3] == R::Coord3D_ABC32f ? R::CalibratedABC_Grid : R::CalibratedC);
    }
    done = true;
    reader.join();
    EXPECT_TRUE(ok) << LastError().second;
    EXPECT_GE(snapshots.load(), 100);
    EXPECT_EQ(inconsistent.load(), 0);
}

}  // namespace
