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

// Whatever sensor size the camera reports, the size the controller publishes (Width, Height,
// PayloadSize) is the one the processing delivers: a consumer that sizes its buffers from
// PayloadSize gets every frame, into exactly that many bytes.
TEST(Processing, PublishedSizeIsTheDeliveredSize) {
    const struct {
        uint32_t width, height;          // as the camera reports them
        uint32_t usedWidth, usedHeight;  // as published and delivered
    } cases[] = {
        {320, 240, 320, 240},  {4096, 2, 4096, 2},    {0, 480, 640, 480},       {640, 0, 640, 480},
        {4097, 240, 640, 240}, {320, 4097, 320, 480}, {65536, 65536, 640, 480}, {0xFFFFFFFF, 0, 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        HostTable t({}, false);
        t.camera.SetU32("SensorWidth_pValue", c.width);
        t.camera.SetU32("SensorHeight_pValue", c.height);
        t.controller = std::make_shared<PayloadController>(t.table);
        Processing processing;
        processing.initialize(t.table, t.controller);
        EXPECT_EQ(t.ReadU32("Width_pValue"), c.usedWidth);
        EXPECT_EQ(t.ReadU32("Height_pValue"), c.usedHeight);
        EXPECT_EQ(processing.intrinsics().width, c.usedWidth);
        EXPECT_EQ(processing.intrinsics().height, c.usedHeight);
        const uint32_t payload = t.ReadU32("PayloadSize_pValue");
        EXPECT_EQ(payload, c.usedWidth * c.usedHeight * 16u);

        // A raw frame of the delivered geometry fills a buffer of PayloadSize bytes exactly.
        std::vector<uint8_t> raw(size_t(c.usedWidth) * c.usedHeight * 4, 0x11);
        CDefaultStreamBuffer in{0, nullptr};
        in.m_pBuffer = raw.data();
        in.m_nSize = in.m_nSizeFilled = raw.size();
        in.m_nWidth = c.usedWidth;
        in.m_nHeight = c.usedHeight * 2;
        Consumer out(payload);
        ASSERT_TRUE(processing.process(in, out.out));
        EXPECT_EQ(out.out.m_nSizeFilled, payload);
        EXPECT_EQ(out.out.m_MultiPart.m_Part[0].m_nWidth, c.usedWidth);
        EXPECT_EQ(out.out.m_MultiPart.m_Part[0].m_nHeight, c.usedHeight);
    }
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
