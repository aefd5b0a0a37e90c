// Processing over the device's host register table and payload controller: the intrinsics come
// from the camera, the parts follow what consumers write to the controller, one snapshot per
// frame.
#include "HostTable.h"

#include <tarnoHostProducer/DepthFrameReference.h>
#include <tarnoHostProducer/FrameJob.h>
#include <tarnoHostProducer/Processing.h>

#include <GenTLProducerBase/DefaultStreamBuffer.h>
#include <GenTLProducerBase/GenTLTrace.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ProducerHost;
using host_registers::HostTable;

namespace {

using Regs = TarnoRegisters;

struct Frame {
    Frame() : memory(640 * 480 * 4) {
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> value(0, 65535);
        for (size_t i = 0; i < 640 * 480 * 2; ++i) {
            const uint16_t v = (i % 7 == 0) ? 0 : static_cast<uint16_t>(value(rng));
            std::memcpy(memory.data() + i * 2, &v, 2);
        }
        in.m_pBuffer = memory.data();
        in.m_nSize = in.m_nSizeFilled = memory.size();
        in.m_nWidth = 640;
        in.m_nHeight = 960;
        in.m_nFrameID = 12;
    }
    std::vector<uint8_t> memory;
    CDefaultStreamBuffer in{0, nullptr};
};

struct Consumer {
    explicit Consumer(size_t size) : memory(size, 0xA5) {
        out.m_pBuffer = memory.data();
        out.m_nSize = size;
    }
    std::vector<uint8_t> memory;
    CDefaultStreamBuffer out{0, nullptr};
};

// Before initialize: the camera's default intrinsics and the controller's default settings.
TEST(Processing, UninitialisedProcessingDeliversTheDefaultParts) {
    Processing processing;
    Frame frame;
    Consumer out(4915200);
    ASSERT_TRUE(processing.process(frame.in, out.out));
    EXPECT_EQ(out.out.m_MultiPart.m_nNumParts, 3u);
    EXPECT_EQ(out.out.m_nSizeFilled, 4915200u);
}

TEST(Processing, InitializeReadsTheCameraIntrinsics) {
    HostTable t;
    Processing processing;
    EXPECT_EQ(processing.intrinsics().f, 610.0f);  // defaults until initialised
    processing.initialize(t.table, t.controller);
    EXPECT_EQ(processing.intrinsics().cx, 318.5f);
    EXPECT_EQ(processing.intrinsics().cy, 243.25f);
    EXPECT_EQ(processing.intrinsics().f, 612.5f);
    EXPECT_EQ(processing.intrinsics().width, 640u);
    EXPECT_EQ(processing.intrinsics().height, 480u);
}

TEST(Processing, UnreadableOrUnusableIntrinsicsFallBackToDefaults) {
    const uint32_t flags = GenTLTraceFlags, level = GenTLTraceLevel;
    GenTLTraceFlags = 0x10;
    GenTLTraceLevel = 2;
    HostTable t;
    t.camera.Refuse(t.camera.DeviceAddress("Scan3dPrincipalPointU_pValue"), -1010);
    t.camera.SetFloat("Scan3dFocalLength_pValue", -1.0f);
    Processing processing;
    testing::internal::CaptureStderr();
    processing.initialize(t.table, t.controller);
    const std::string trace = testing::internal::GetCapturedStderr();
    GenTLTraceFlags = flags;
    GenTLTraceLevel = level;
    EXPECT_EQ(processing.intrinsics().cx, 320.0f);
    EXPECT_EQ(processing.intrinsics().cy, 243.25f);
    EXPECT_EQ(processing.intrinsics().f, 610.0f);
    EXPECT_NE(trace.find("Failed to read Scan3dPrincipalPointU_pValue"), std::string::npos) << trace;
    EXPECT_NE(trace.find("focal length -1"), std::string::npos) << trace;
}

// The controller's settings at the time of each frame decide its parts; the result is the
// reference's over the camera's intrinsics.
TEST(Processing, FramesFollowTheControllerSettings) {
    HostTable t;
    Processing processing;
    processing.initialize(t.table, t.controller);
    const DepthFrameReference reference(processing.intrinsics());
    Frame frame;

    auto processed = [&](size_t expectedSize, uint32_t expectedParts) {
        SCOPED_TRACE(expectedSize);
        Consumer out(640 * 480 * 16), expected(640 * 480 * 16);
        EXPECT_EQ(t.controller->payloadSizeGet(), expectedSize);
        ASSERT_TRUE(processing.process(frame.in, out.out));
        ASSERT_TRUE(reference.process(t.controller->snapshot(), frame.in, expected.out));
        EXPECT_EQ(out.out.m_nSizeFilled, expectedSize);
        EXPECT_EQ(out.out.m_MultiPart.m_nNumParts, expectedParts);
        EXPECT_EQ(out.memory, expected.memory);
        EXPECT_EQ(out.out.m_nFrameID, 12u);
    };
    processed(4915200, 3);

    // Range as a range map with invalid value 2.5 (rounds to 3), intensity off.
    ASSERT_TRUE(t.Write("ComponentSelector_pValue", Regs::Range));
    ASSERT_TRUE(t.Write("PixelFormat_pValue", Regs::Coord3D_C16));
    ASSERT_TRUE(t.WriteFloat("Scan3dInvalidDataValue_pValue", 2.5f));
    ASSERT_TRUE(t.Write("ComponentSelector_pValue", Regs::Intensity));
    ASSERT_TRUE(t.Write("ComponentEnable_pValue", 0));
    processed(640 * 480 * 4, 2);
    {
        Consumer out(640 * 480 * 4);
        ASSERT_TRUE(processing.process(frame.in, out.out));
        EXPECT_EQ(out.out.m_MultiPart.m_Part[0].m_nDataFormat, Regs::Coord3D_C16);
        uint16_t first;
        std::memcpy(&first, out.memory.data(), 2);
        EXPECT_EQ(first, 3);  // pixel 0 has no range
    }

    // Confidence as 8 bits, then everything off.
    ASSERT_TRUE(t.Write("ComponentSelector_pValue", Regs::Confidence));
    ASSERT_TRUE(t.Write("PixelFormat_pValue", Regs::Confidence8));
    processed(640 * 480 * 3, 2);
    ASSERT_TRUE(t.Write("ComponentEnable_pValue", 0));
    ASSERT_TRUE(t.Write("ComponentSelector_pValue", Regs::Range));
    ASSERT_TRUE(t.Write("ComponentEnable_pValue", 0));
    processed(0, 0);
}

// A buffer sized for the payload the controller announced, then the consumer enlarges the
// parts: the frame is refused and leaves the buffer untouched; the next frame into a big
// enough buffer is processed.
TEST(Processing, BufferTooSmallForTheNewSettingsIsRefused) {
    HostTable t;
    Processing processing;
    processing.initialize(t.table, t.controller);
    Frame frame;
    ASSERT_TRUE(t.Write("ComponentSelector_pValue", Regs::Range));
    ASSERT_TRUE(t.Write("PixelFormat_pValue", Regs::Mono16));
    const uint32_t announced = t.controller->payloadSizeGet();
    Consumer out(announced);
    ASSERT_TRUE(processing.process(frame.in, out.out));
    ASSERT_TRUE(t.Write("PixelFormat_pValue", Regs::Coord3D_ABC32f));
    Consumer small(announced);
    EXPECT_FALSE(processing.process(frame.in, small.out));
    EXPECT_EQ(small.out.m_nSizeFilled, 0u);
    EXPECT_EQ(small.memory, std::vector<uint8_t>(announced, 0xA5));
    Consumer big(t.controller->payloadSizeGet());
    EXPECT_TRUE(processing.process(frame.in, big.out));
}

// The whole-plane forms give the reference's bytes.
TEST(Processing, WholePlaneFormsMatchTheReference) {
    HostTable t;
    Processing processing;
    processing.initialize(t.table, t.controller);
    const DepthFrameReference reference(processing.intrinsics());
    Frame frame;
    const uint16_t* range = reinterpret_cast<const uint16_t*>(frame.memory.data());
    const float invalid[3] = {1.0f, -2.0f, 3.5f};
    std::vector<uint8_t> fast(640 * 480 * 12, 0xA5), expected(640 * 480 * 12, 0xA5);
    processing.calculatePointCloud(640, 480, range, fast.data(), invalid);
    reference.calculatePointCloud(640, 480, frame.memory.data(), expected.data(), invalid);
    EXPECT_EQ(fast, expected);
    std::vector<uint8_t> map(640 * 480 * 2, 0xA5), expectedMap(640 * 480 * 2, 0xA5);
    processing.calculateRangeMap(640, 480, range, map.data(), 77);
    reference.calculateRangeMap(640, 480, frame.memory.data(), expectedMap.data(), 77);
    EXPECT_EQ(map, expectedMap);
}

}  // namespace
