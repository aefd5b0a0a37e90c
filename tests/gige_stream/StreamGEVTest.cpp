// The GigE data stream over a fake control channel and fake grabbers: preparing the
// grabber and the camera's stream channel, the buffer path, and the stream registers.
#include "StreamFakes.h"

#include <GenTLProducerBase/GenTLTrace.h>
#include <GenTLProducerBase/LastError.h>

#include <boost/shared_ptr.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace GenTL;

namespace {

const size_t cImageWidth = 64, cImageHeight = 16, cImageSize = cImageWidth * cImageHeight;

class StreamGEVTest : public ::testing::Test {
protected:
    StreamGEVTest() : info(MakeDeviceInfo()) {}

    boost::shared_ptr<TestStreamGEV> Make(DEVICE_ACCESS_STATUS_LIST access = DEVICE_ACCESS_STATUS_READWRITE) {
        boost::shared_ptr<TestStreamGEV> s(
            new TestStreamGEV(EnumerationInfoPtr(new CDefaultStaticStreamInfo("Stream0", "GEV", 0)), nullptr, &info, 0,
                              &channel, nullptr, access));
        EXPECT_EQ(s->Initialize(), GC_ERR_SUCCESS);
        return s;
    }

    std::vector<BUFFER_HANDLE> Announce(TestStreamGEV& s, size_t count, size_t size = cImageSize) {
        std::vector<BUFFER_HANDLE> handles(count, nullptr);
        for (BUFFER_HANDLE& h : handles) EXPECT_EQ(s.AllocAndAnnounceBuffer(size, nullptr, &h), GC_ERR_SUCCESS);
        return handles;
    }

    static uint32_t Read32(TestStreamGEV& s, uint64_t address) {
        uint32_t v = 0;
        size_t size = 4;
        EXPECT_EQ(s.ReadPort(address, &v, &size), GC_ERR_SUCCESS) << std::hex << address;
        return v;
    }
    static void Write32(TestStreamGEV& s, uint64_t address, uint32_t value) {
        size_t size = 4;
        EXPECT_EQ(s.WritePort(address, &value, &size), GC_ERR_SUCCESS) << std::hex << address;
    }
    static std::string ReadText(TestStreamGEV& s, uint64_t address) {
        char text[21] = {0};
        size_t size = 20;
        EXPECT_EQ(s.ReadPort(address, text, &size), GC_ERR_SUCCESS);
        return text;
    }
    static void WriteText(TestStreamGEV& s, uint64_t address, const std::string& text) {
        char block[20] = {0};
        text.copy(block, sizeof(block) - 1);
        size_t size = sizeof(block);
        s.WritePort(address, block, &size);
    }

    // The next delivered buffer, as EventGetData on the new-buffer event hands it out.
    static BUFFER_HANDLE Deliver(TestStreamGEV& s) {
        S_EVENT_NEW_BUFFER data{};
        size_t size = sizeof(data);
        if (s.GetFilledBuffer(&data, &size) != GC_ERR_SUCCESS) return nullptr;
        return data.BufferHandle;
    }
    static uint64_t FrameId(TestStreamGEV& s, BUFFER_HANDLE h) {
        uint64_t id = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof(id);
        EXPECT_EQ(s.GetBufferInfo(h, BUFFER_INFO_FRAMEID, &type, &id, &size), GC_ERR_SUCCESS);
        return id;
    }

    FakeControlChannel channel;
    CDeviceInfoGEV info;
};

typedef CStreamGEV S;

}  // namespace

TEST_F(StreamGEVTest, ExtendedIdRegistersOnlyOnCamerasThatHaveThem) {
    const struct {
        const char* name;
        uint32_t version;
        uint32_t capability;
        bool touchesCapability;
        bool writesConfiguration;
        bool extendedId;
    } rows[] = {
        {"version 1.2", 0x00010002, 0x40000000, false, false, false},
        {"version 2.0 with legacy ids", 0x00020000, 0x40000000, true, true, false},
        {"version 2.0 without legacy ids", 0x00020000, 0x00000000, true, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        channel = FakeControlChannel();
        channel.regs[0x0000] = row.version;
        channel.regs[0x092C] = row.capability;
        channel.regs[0x0960] = 0x40000000;
        auto s = Make();
        const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
        ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
        EXPECT_EQ(channel.Touched(0x092C), row.touchesCapability);
        EXPECT_EQ(channel.Touched(0x0960), row.touchesCapability && row.capability != 0);
        EXPECT_EQ(channel.Wrote(0x0960), row.writesConfiguration);
        if (row.writesConfiguration) {
            EXPECT_EQ(channel.regs[0x0960] & 0x40000000u, 0u);
        }
        ASSERT_EQ(s->Grabber()->allocs.size(), 1u);
        EXPECT_EQ(s->Grabber()->allocs[0].extendedId, row.extendedId);
    }
}

TEST_F(StreamGEVTest, FirstQueuePreparesTheGrabberAndOpensTheCameraChannel) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 2, 5000);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_STATUS_IS_PREPARED), 0u);
    EXPECT_TRUE(s->Grabber()->allocs.empty());
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_STATUS_IS_PREPARED), 1u);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT_USED), 50123u);
    ASSERT_EQ(s->Grabber()->allocs.size(), 1u);
    EXPECT_EQ(s->Grabber()->allocs[0].packetSize, 1500u);
    EXPECT_EQ(s->Grabber()->allocs[0].maxBuffers, 100u);
    EXPECT_EQ(s->Grabber()->allocs[0].maxDataSize, 5000u);
    // The camera streams to the grabber's address and port.
    EXPECT_EQ(channel.regs[0x0D00], 50123u);
    EXPECT_EQ(channel.regs[0x0D18], 0x7F000001u);
    // Before the start nothing may be received into the buffer.
    EXPECT_TRUE(s->Grabber()->queued.empty());
    // The grabber took the settings of the registers.
    EXPECT_EQ(s->Grabber()->properties[1], 40u);
    EXPECT_EQ(s->Grabber()->properties[2], 200u);
    // Queueing more does not prepare again.
    ASSERT_EQ(s->QueueBuffer(h[1]), GC_ERR_SUCCESS);
    EXPECT_EQ(s->Grabber()->allocs.size(), 1u);
    EXPECT_EQ(channel.openStreams, 1);
}

TEST_F(StreamGEVTest, OpenStreamFailureFreesTheResources) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    channel.openStreamFailure = GX_E_TIMEOUT;
    EXPECT_EQ(s->QueueBuffer(h[0]), cLastErrorAlreadySet);
    EXPECT_FALSE(s->Grabber()->allocated);
    EXPECT_EQ(s->Grabber()->frees, 1);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_STATUS_IS_PREPARED), 0u);
    // A later attempt prepares from scratch instead of failing with resources in use.
    channel.openStreamFailure = GX_STATUS_SUCCESS;
    EXPECT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    EXPECT_EQ(s->Grabber()->allocs.size(), 2u);
}

TEST_F(StreamGEVTest, UnreadablePacketSizeFailsThePrepareWithTheTransportText) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    channel.failReads.insert(0x0D04);
    EXPECT_EQ(s->QueueBuffer(h[0]), cLastErrorAlreadySet);
    GC_ERROR code = 0;
    char text[256] = {0};
    size_t size = sizeof(text);
    GetLastError(&code, text, &size);
    EXPECT_EQ(code, GC_ERR_ERROR);
    EXPECT_EQ(std::string(text).rfind("Error 0xe1000007: ", 0), 0u) << text;
    EXPECT_TRUE(s->Grabber()->allocs.empty());
    EXPECT_EQ(s->Grabber()->waitObject, nullptr);
}

TEST_F(StreamGEVTest, PacketSizeChangedBetweenQueueAndStartPreparesAgain) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 3);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    channel.regs[0x0D04] = 0x40000000u | 576;  // the consumer set a smaller packet size through the camera
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    ASSERT_EQ(g->allocs.size(), 2u);
    EXPECT_EQ(g->allocs[1].packetSize, 576u);
    // The buffers were attached anew, in their order, and only the current handles are live.
    EXPECT_EQ(g->queued.size(), 3u);
    EXPECT_EQ(g->liveHandles, 3);
    for (uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(g->CompleteImage(id, cImageWidth, cImageHeight));
    for (size_t i = 0; i < h.size(); ++i) {
        const BUFFER_HANDLE d = Deliver(*s);
        EXPECT_EQ(d, h[i]);
        EXPECT_EQ(FrameId(*s, d), i + 1);
    }
    // Nothing changed since: a second start prepares nothing.
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    const size_t allocs = g->allocs.size();
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(g->allocs.size(), allocs);
}

TEST_F(StreamGEVTest, LargerBufferAnnouncedAfterAnImplicitPrepareGetsRoomAtTheStart) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> small = Announce(*s, 1, 1000);
    ASSERT_EQ(s->QueueBuffer(small[0]), GC_ERR_SUCCESS);
    const std::vector<BUFFER_HANDLE> large = Announce(*s, 1, 50000);
    ASSERT_EQ(s->QueueBuffer(large[0]), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    ASSERT_EQ(g->allocs.size(), 1u);
    EXPECT_EQ(g->allocs[0].maxDataSize, 1000u);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_EQ(g->allocs.size(), 2u);
    EXPECT_EQ(g->allocs[1].maxDataSize, 50000u);
    EXPECT_EQ(g->queued.size(), 2u);
    ASSERT_TRUE(g->CompleteImage(1, 10, 10));
    ASSERT_TRUE(g->CompleteImage(2, 100, 100));
    EXPECT_EQ(Deliver(*s), small[0]);
    EXPECT_EQ(Deliver(*s), large[0]);
}

TEST_F(StreamGEVTest, FramesAreDeliveredInQueueOrderWithTheirData) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 4);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    uint64_t next = 100;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < h.size(); ++i) ASSERT_TRUE(g->CompleteImage(next + i, cImageWidth, cImageHeight));
        for (size_t i = 0; i < h.size(); ++i) {
            const BUFFER_HANDLE d = Deliver(*s);
            ASSERT_EQ(d, h[i]);
            EXPECT_EQ(FrameId(*s, d), next + i);
            void* base = nullptr;
            INFO_DATATYPE type = 0;
            size_t size = sizeof(base);
            ASSERT_EQ(s->GetBufferInfo(d, BUFFER_INFO_BASE, &type, &base, &size), GC_ERR_SUCCESS);
            const uint8_t* bytes = static_cast<const uint8_t*>(base);
            EXPECT_EQ(bytes[0], uint8_t(next + i));
            EXPECT_EQ(bytes[cImageSize - 1], uint8_t(next + i + cImageSize - 1));
            uint64_t ns = 0;
            size = sizeof(ns);
            EXPECT_EQ(s->GetBufferInfo(d, BUFFER_INFO_TIMESTAMP_NS, &type, &ns, &size), GC_ERR_SUCCESS);
            EXPECT_EQ(ns, (next + i) * 1000 * 8);  // 125 MHz ticks
            ASSERT_EQ(s->QueueBuffer(d), GC_ERR_SUCCESS);
        }
        next += h.size();
        EXPECT_EQ(Deliver(*s), nullptr);
    }
    EXPECT_EQ(g->attaches, 4);  // attached once, re-queued by handle afterwards
}

TEST_F(StreamGEVTest, IncompleteFrameIsDeliveredMarkedAndRequeuedClean) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    s->Grabber()->Finish(0xE1000014, 0, 0, 0, 9);
    ASSERT_EQ(Deliver(*s), h[0]);
    INFO_DATATYPE type = 0;
    bool8_t incomplete = 0;
    size_t size = 1;
    EXPECT_EQ(s->GetBufferInfo(h[0], BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(incomplete);
    uint32_t code = 0;
    size = 4;
    EXPECT_EQ(s->GetBufferInfo(h[0], BUFFER_INFO_KVL_XAPI_ERROR_CODE, &type, &code, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, 0xE1000014u);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    size = 4;
    EXPECT_EQ(s->GetBufferInfo(h[0], BUFFER_INFO_KVL_XAPI_ERROR_CODE, &type, &code, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, 0u);
}

TEST_F(StreamGEVTest, FlushingQueuedBuffersKeepsTheirOrder) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 3);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    ASSERT_EQ(s->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    for (uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(s->Grabber()->CompleteImage(id, cImageWidth, cImageHeight));
    for (size_t i = 0; i < h.size(); ++i) EXPECT_EQ(Deliver(*s), h[i]) << i;
}

// A buffer announced during the acquisition that the grabber refuses: queueing it fails
// with the grabber's text, no flush leaves it in the input queue, and the other buffers
// keep being filled and delivered.
TEST_F(StreamGEVTest, BufferTheGrabberRefusesNeverBlocksTheOthers) {
    const ACQ_QUEUE_TYPE flushes[] = {ACQ_QUEUE_UNQUEUED_TO_INPUT, ACQ_QUEUE_ALL_TO_INPUT, ACQ_QUEUE_ALL_DISCARD};
    for (ACQ_QUEUE_TYPE flush : flushes) {
        SCOPED_TRACE(flush);
        auto s = Make();
        Write32(*s, S::STREAM_REG_ANNOUNCEANYTIMEENABLE, 1);
        const std::vector<BUFFER_HANDLE> h = Announce(*s, 2);
        for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
        ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        FakeGrabber* g = s->Grabber();
        ASSERT_TRUE(g->CompleteImage(1, cImageWidth, cImageHeight));
        ASSERT_EQ(Deliver(*s), h[0]);
        BUFFER_HANDLE late = nullptr;
        ASSERT_EQ(s->AllocAndAnnounceBuffer(cImageSize, nullptr, &late), GC_ERR_SUCCESS);
        g->attachFailure = GX_E_NO_RESOURCES;
        ASSERT_EQ(s->QueueBuffer(late), cLastErrorAlreadySet);
        GC_ERROR code = 0;
        char text[256] = {0};
        size_t textSize = sizeof(text);
        GetLastError(&code, text, &textSize);
        EXPECT_EQ(std::string(text).rfind("Error 0xe100001d: ", 0), 0u) << text;
        ASSERT_EQ(s->FlushQueue(flush), GC_ERR_SUCCESS);
        INFO_DATATYPE type = 0;
        bool8_t queued = 1;
        size_t size = 1;
        EXPECT_EQ(s->GetBufferInfo(late, BUFFER_INFO_IS_QUEUED, &type, &queued, &size), GC_ERR_SUCCESS);
        EXPECT_FALSE(queued);
        if (flush == ACQ_QUEUE_ALL_DISCARD) {
            for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
        } else {
            ASSERT_EQ(s->FlushQueue(flush), GC_ERR_SUCCESS);  // the refused buffer once more
        }
        for (uint64_t id = 2; id <= 7; ++id) {
            ASSERT_TRUE(g->CompleteImage(id, cImageWidth, cImageHeight)) << id;
            const BUFFER_HANDLE d = Deliver(*s);
            ASSERT_NE(d, nullptr) << id;
            EXPECT_NE(d, late);
            ASSERT_EQ(s->QueueBuffer(d), GC_ERR_SUCCESS);
        }
        // Once the grabber can take it, the buffer is filled like the others.
        g->attachFailure = GX_STATUS_SUCCESS;
        ASSERT_EQ(s->QueueBuffer(late), GC_ERR_SUCCESS);
        bool lateFilled = false;
        for (uint64_t id = 8; id <= 10; ++id) {
            ASSERT_TRUE(g->CompleteImage(id, cImageWidth, cImageHeight)) << id;
            const BUFFER_HANDLE d = Deliver(*s);
            ASSERT_NE(d, nullptr) << id;
            lateFilled = lateFilled || d == late;
            ASSERT_EQ(s->QueueBuffer(d), GC_ERR_SUCCESS);
        }
        EXPECT_TRUE(lateFilled);
        EXPECT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }
}

// A buffer that a queue update hands to the grabber in vain, at the start or at a flush
// that queues it, goes back to the unqueued buffers. The call that moved it succeeds; its
// trace and last error name the buffer and the grabber's reason.
TEST_F(StreamGEVTest, BufferRefusedInAnUpdateIsReportedByTheCallThatMovedIt) {
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "start" : "flush");
        auto s = Make();
        Write32(*s, S::STREAM_REG_ANNOUNCEANYTIMEENABLE, 1);
        const std::vector<BUFFER_HANDLE> h = Announce(*s, 2);
        ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
        FakeGrabber* g = s->Grabber();
        if (atStart) {
            ASSERT_EQ(s->QueueBuffer(h[1]), GC_ERR_SUCCESS);
        }
        const uint32_t flags = GenTLTraceFlags, level = GenTLTraceLevel;
        GenTLTraceFlags = 0x20;
        GenTLTraceLevel = 2;
        SetLastError(GC_ERR_SUCCESS, "");
        testing::internal::CaptureStderr();
        GC_ERROR rc = GC_ERR_SUCCESS;
        if (atStart) {
            // The first buffer is attached; the second finds the grabber full.
            g->attachLimit = 1;
            rc = s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE);
        } else {
            ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
            g->attachFailure = GX_E_NO_RESOURCES;
            ASSERT_EQ(s->QueueBuffer(h[1]), cLastErrorAlreadySet) << "refused by the queue call itself";
            rc = s->FlushQueue(ACQ_QUEUE_UNQUEUED_TO_INPUT);
        }
        const std::string trace = testing::internal::GetCapturedStderr();
        GenTLTraceFlags = flags;
        GenTLTraceLevel = level;
        EXPECT_EQ(rc, GC_ERR_SUCCESS);
        GC_ERROR code = 0;
        char text[512] = {0};
        size_t size = sizeof(text);
        GetLastError(&code, text, &size);
        char handle[32];
        std::snprintf(handle, sizeof(handle), "%p", static_cast<void*>(h[1]));
        const std::string expected = std::string("The grabber refused buffer ") + handle +
                                     "; it went back to the unqueued buffers: Error 0xe100001d: ";
        EXPECT_EQ(code, GC_ERR_ERROR);
        EXPECT_EQ(std::string(text).rfind(expected, 0), 0u) << text;
        EXPECT_NE(trace.find(expected), std::string::npos) << trace;
        INFO_DATATYPE type = 0;
        bool8_t queued = 1;
        size = 1;
        EXPECT_EQ(s->GetBufferInfo(h[1], BUFFER_INFO_IS_QUEUED, &type, &queued, &size), GC_ERR_SUCCESS);
        EXPECT_FALSE(queued);
        // The buffer the grabber took is filled and delivered as usual.
        ASSERT_TRUE(g->CompleteImage(1, cImageWidth, cImageHeight));
        EXPECT_EQ(Deliver(*s), h[0]);
        EXPECT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }
}

// Outside an acquisition nothing is received into a queued buffer: it waits in the input
// queue and goes to the grabber, in queue order, when the acquisition starts.
TEST_F(StreamGEVTest, BuffersQueuedBeforeTheStartWaitForIt) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 3);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    EXPECT_TRUE(g->queued.empty());
    EXPECT_EQ(g->attaches, 0);
    INFO_DATATYPE type = 0;
    bool8_t acquiring = 1;
    size_t size = 1;
    EXPECT_EQ(s->GetBufferInfo(h[0], BUFFER_INFO_IS_ACQUIRING, &type, &acquiring, &size), GC_ERR_SUCCESS);
    EXPECT_FALSE(acquiring);
    size_t queued = 0;
    size = sizeof(queued);
    EXPECT_EQ(s->GetInfo(STREAM_INFO_NUM_QUEUED, &type, &queued, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(queued, 3u);
    EXPECT_FALSE(g->CompleteImage(1, cImageWidth, cImageHeight));
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(g->queued.size(), 3u);
    for (uint64_t id = 1; id <= 3; ++id) ASSERT_TRUE(g->CompleteImage(id, cImageWidth, cImageHeight));
    for (size_t i = 0; i < h.size(); ++i) EXPECT_EQ(Deliver(*s), h[i]) << i;
}

// After the automatic stop (the frames asked for delivered) a buffer queued again is not
// filled: no frame without a new start. The stream still reports grabbing until stopped.
TEST_F(StreamGEVTest, BufferQueuedAfterTheAutomaticStopWaitsForANewStart) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 2);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    ASSERT_TRUE(g->CompleteImage(1, cImageWidth, cImageHeight));
    ASSERT_EQ(Deliver(*s), h[0]);
    EXPECT_FALSE(g->allocated);  // the automatic stop released the grabber
    const size_t allocs = g->allocs.size();
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->QueueBuffer(h[1]), GC_ERR_SUCCESS);
    EXPECT_EQ(g->allocs.size(), allocs);  // not prepared again
    EXPECT_TRUE(g->queued.empty());
    EXPECT_FALSE(g->CompleteImage(2, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), nullptr);
    INFO_DATATYPE type = 0;
    bool8_t grabbing = 0;
    size_t size = 1;
    EXPECT_EQ(s->GetInfo(STREAM_INFO_IS_GRABBING, &type, &grabbing, &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(grabbing);
    EXPECT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_RESOURCE_IN_USE);
    // Stopped and started again, the waiting buffers are filled in their order.
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_TRUE(g->queued.empty());
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_SUCCESS);
    EXPECT_EQ(g->queued.size(), 2u);
    ASSERT_TRUE(g->CompleteImage(3, cImageWidth, cImageHeight));
    ASSERT_TRUE(g->CompleteImage(4, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), h[0]);
    EXPECT_EQ(FrameId(*s, h[0]), 3u);
    EXPECT_EQ(Deliver(*s), h[1]);
}

// The grabber takes frames only while an acquisition runs: closed when prepared at the
// first queue, opened by the start, closed again by the automatic stop and by a stop.
TEST_F(StreamGEVTest, GrabberReceivesOnlyWhileAnAcquisitionRuns) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    ASSERT_FALSE(g->receptionLog.empty());
    EXPECT_FALSE(g->receptionLog.back()) << "closed when prepared";
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    EXPECT_TRUE(g->receptionLog.back());
    ASSERT_TRUE(g->CompleteImage(1, cImageWidth, cImageHeight));
    ASSERT_EQ(Deliver(*s), h[0]);
    EXPECT_FALSE(g->receptionLog.back()) << "closed by the automatic stop";
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_TRUE(g->receptionLog.back());
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_FALSE(g->receptionLog.back());
}

// A start with a count puts that many filled buffers out and no more, however many the
// grabber completed meanwhile: the others go back to the input side, cleared, and are
// not handed to the grabber again before the next start.
TEST_F(StreamGEVTest, CountedStartPutsNoMoreFilledBuffersOutThanAskedFor) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 4);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 2), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    for (uint64_t id = 1; id <= 4; ++id) ASSERT_TRUE(g->CompleteImage(id, cImageWidth, cImageHeight));
    INFO_DATATYPE type = 0;
    size_t count = 0, size = sizeof(count);
    ASSERT_EQ(s->GetInfo(STREAM_INFO_NUM_AWAIT_DELIVERY, &type, &count, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
    size = sizeof(count);
    ASSERT_EQ(s->GetInfo(STREAM_INFO_NUM_QUEUED, &type, &count, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(g->queued.empty()) << "the surplus waits for the next start";
    bool8_t newData = 1;
    size = sizeof(newData);
    ASSERT_EQ(s->GetBufferInfo(h[2], BUFFER_INFO_NEW_DATA, &type, &newData, &size), GC_ERR_SUCCESS);
    EXPECT_FALSE(newData);
    EXPECT_EQ(Deliver(*s), h[0]);
    EXPECT_EQ(Deliver(*s), h[1]);
    EXPECT_EQ(Deliver(*s), nullptr);
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(g->queued.size(), 2u);
    ASSERT_TRUE(g->CompleteImage(5, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), h[2]);
    EXPECT_EQ(FrameId(*s, h[2]), 5u);
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
}

// A buffer queued after an explicit stop waits for the next start as well.
TEST_F(StreamGEVTest, BufferQueuedAfterAStopWaitsForTheNextStart) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    EXPECT_TRUE(g->queued.empty());
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_TRUE(g->CompleteImage(1, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), h[0]);
}

TEST_F(StreamGEVTest, StopFlushRevokeAndCloseLeaveNothingAttached) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 3);
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
        ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        ASSERT_TRUE(s->Grabber()->CompleteImage(cycle + 1, cImageWidth, cImageHeight));
        EXPECT_EQ(Deliver(*s), h[0]);
        ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(Read32(*s, S::STREAM_REG_STATUS_IS_PREPARED), 0u);
        EXPECT_FALSE(s->Grabber()->allocated);
        EXPECT_EQ(s->Grabber()->liveHandles, 0);
        EXPECT_EQ(channel.regs[0x0D00], 0u);  // the camera's channel is closed again
        ASSERT_EQ(s->FlushQueue(ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    }
    for (BUFFER_HANDLE b : h) EXPECT_EQ(s->RevokeBuffer(b, nullptr, nullptr), GC_ERR_SUCCESS);
    FakeGrabber* g = s->Grabber();
    s->Destroy();
    EXPECT_TRUE(g->destroyed);
    EXPECT_EQ(g->liveHandles, 0);
}

TEST_F(StreamGEVTest, RevokingAQueuedOnceBufferDetachesIt) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 2);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_TRUE(s->Grabber()->CompleteImage(1, cImageWidth, cImageHeight));
    ASSERT_EQ(Deliver(*s), h[0]);
    EXPECT_EQ(s->Grabber()->liveHandles, 1);
    EXPECT_EQ(s->RevokeBuffer(h[0], nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(s->Grabber()->liveHandles, 0);
    EXPECT_EQ(s->Grabber()->detached.count(0), 1u);
}

TEST_F(StreamGEVTest, ReadOnlyDeviceListensOnTheCameraChannelWithoutTakingIt) {
    channel.regs[0x0D00] = 40000;       // set up by the controlling host
    channel.regs[0x0D18] = 0xC0A80163;  // 192.168.1.99
    channel.readOnly = true;
    auto s = Make(DEVICE_ACCESS_STATUS_READONLY);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_ACCESSMODE), 1u);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TRANSMISSIONTYPE), 0u);
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "192.168.1.99");
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), 40000u);
    ASSERT_EQ(s->creations.size(), 1u);
    EXPECT_EQ(ntohs(s->creations[0].local.sin_port), 40000);
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 2);
    for (BUFFER_HANDLE b : h) ASSERT_EQ(s->QueueBuffer(b), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_TRUE(s->Grabber()->CompleteImage(1, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), h[0]);
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    s->Destroy();
    EXPECT_EQ(channel.openStreams, 0);
    EXPECT_EQ(channel.closeStreams, 0);
    EXPECT_FALSE(channel.Wrote(0x0D00));
    EXPECT_FALSE(channel.Wrote(0x0D18));
    EXPECT_FALSE(channel.Wrote(0x0960));
    EXPECT_EQ(channel.regs[0x0D00], 40000u);
}

TEST_F(StreamGEVTest, ReadOnlyDeviceFollowsTheChannelSetUpAfterItOpened) {
    channel.readOnly = true;
    auto s = Make(DEVICE_ACCESS_STATUS_READONLY);
    ASSERT_EQ(s->creations.size(), 1u);
    EXPECT_EQ(s->creations[0].local.sin_port, 0);
    channel.regs[0x0D00] = 41000;
    channel.regs[0x0D18] = 0xEF010101;  // 239.1.1.1
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->creations.size(), 2u);
    EXPECT_EQ(ntohs(s->creations[1].local.sin_port), 41000);
    EXPECT_TRUE(s->creations[1].multicast);
    EXPECT_EQ(s->creations[1].group.sin_addr.s_addr, htonl(0xEF010101));
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "239.1.1.1");
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), 41000u);
    EXPECT_EQ(channel.openStreams, 0);
}

// Prepared at the first queue, a listening stream still follows a destination that the
// controlling host set between that queue and the start.
TEST_F(StreamGEVTest, ReadOnlyDeviceFollowsADestinationChangedBeforeTheStart) {
    channel.readOnly = true;
    channel.regs[0x0D00] = 41000;
    channel.regs[0x0D18] = 0xC0A80163;
    auto s = Make(DEVICE_ACCESS_STATUS_READONLY);
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->creations.size(), 1u);
    channel.regs[0x0D00] = 42000;
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_EQ(s->creations.size(), 2u);
    EXPECT_EQ(ntohs(s->creations[1].local.sin_port), 42000);
    EXPECT_TRUE(s->grabbers[0]->destroyed);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), 42000u);
    // The buffer went to the new grabber, which delivers.
    ASSERT_TRUE(s->Grabber()->CompleteImage(1, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), h[0]);
    // Unchanged, a second start prepares nothing again.
    ASSERT_EQ(s->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    const size_t allocs = s->Grabber()->allocs.size();
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    EXPECT_EQ(s->creations.size(), 2u);
    EXPECT_EQ(s->Grabber()->allocs.size(), allocs);
    EXPECT_EQ(channel.openStreams, 0);
}

TEST_F(StreamGEVTest, ReadOnlyDeviceTakesTheBlockIdModeTheCameraUses) {
    const struct {
        const char* name;
        uint32_t version, capability, configuration;
        bool extendedId;
    } rows[] = {
        {"version 1", 0x00010000, 0x00000000, 0x40000000, false},
        {"version 2, legacy ids in use", 0x00020000, 0x40000000, 0x00000000, false},
        {"version 2, 64-bit ids enabled", 0x00020000, 0x40000000, 0x40000000, true},
        {"version 2 without legacy ids", 0x00020000, 0x00000000, 0x00000000, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        channel = FakeControlChannel();
        channel.readOnly = true;
        channel.regs[0x0000] = row.version;
        channel.regs[0x092C] = row.capability;
        channel.regs[0x0960] = row.configuration;
        auto s = Make(DEVICE_ACCESS_STATUS_READONLY);
        const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
        ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
        ASSERT_EQ(s->Grabber()->allocs.size(), 1u);
        EXPECT_EQ(s->Grabber()->allocs[0].extendedId, row.extendedId);
        EXPECT_FALSE(channel.Wrote(0x0960));
        EXPECT_EQ(channel.Touched(0x092C), row.version >= 0x00020000);
    }
}

TEST_F(StreamGEVTest, ReadWriteDeviceStartsUnicast) {
    auto s = Make();
    EXPECT_EQ(Read32(*s, S::STREAM_REG_ACCESSMODE), 2u);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TRANSMISSIONTYPE), 1u);
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "192.168.1.1");
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), 0u);
    EXPECT_FALSE(s->creations[0].multicast);
}

TEST_F(StreamGEVTest, MulticastAndBroadcastGiveTheCameraThatDestination) {
    const struct {
        uint32_t type;
        const char* address;
        uint16_t port;
        uint32_t cameraAddress;
        bool joins;
    } rows[] = {
        {S::TransmissionType_Multicast, "239.0.0.1", 49152, 0xEF000001, true},
        {S::TransmissionType_LimitedBroadcast, "255.255.255.255", 49153, 0xFFFFFFFF, false},
        {S::TransmissionType_SubnetDirectedBroadcast, "192.168.1.255", 49154, 0xC0A801FF, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        channel = FakeControlChannel();
        auto s = Make();
        Write32(*s, S::STREAM_REG_TRANSMISSIONTYPE, row.type);
        EXPECT_EQ(Read32(*s, S::STREAM_REG_TRANSMISSIONTYPE), row.type);
        EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), row.address);
        EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), row.port);
        ASSERT_EQ(s->creations.size(), 2u);
        EXPECT_EQ(ntohs(s->creations[1].local.sin_port), row.port);
        EXPECT_EQ(s->creations[1].multicast, row.joins);
        EXPECT_TRUE(s->grabbers[0]->destroyed);
        const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
        ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
        EXPECT_EQ(channel.regs[0x0D18], row.cameraAddress);
        EXPECT_EQ(channel.regs[0x0D00], row.port);
    }
}

TEST_F(StreamGEVTest, FailedRecreationKeepsTheWorkingGrabber) {
    auto s = Make();
    FakeGrabber* before = s->Grabber();
    s->createFailure = GX_E_NO_RESOURCES;
    uint32_t value = S::TransmissionType_Multicast;
    size_t size = 4;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_TRANSMISSIONTYPE, &value, &size));
    EXPECT_EQ(s->Grabber(), before);
    EXPECT_FALSE(before->destroyed);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TRANSMISSIONTYPE), 1u);
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "192.168.1.1");
    value = 50000;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_DESTINATIONPORT, &value, &size));
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), 0u);
    // The stream still acquires with the grabber it had.
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(s->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    ASSERT_TRUE(before->CompleteImage(5, cImageWidth, cImageHeight));
    EXPECT_EQ(Deliver(*s), h[0]);
}

TEST_F(StreamGEVTest, DestinationChangesAreRefusedWhilePrepared) {
    auto s = Make();
    const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
    ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
    uint32_t value = S::TransmissionType_Multicast;
    size_t size = 4;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_TRANSMISSIONTYPE, &value, &size));
    value = 51000;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_DESTINATIONPORT, &value, &size));
    value = 3;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_TYPE, &value, &size));
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TRANSMISSIONTYPE), 1u);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_DESTINATIONPORT), 0u);
    EXPECT_EQ(s->creations.size(), 1u);
    value = 7;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_TRANSMISSIONTYPE, &value, &size));
}

TEST_F(StreamGEVTest, MulticastGroupMustBeAMulticastAddress) {
    auto s = Make();
    WriteText(*s, S::STREAM_REG_DESTINATIONADDR, "10.0.0.1");  // unicast: stored, no effect
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "10.0.0.1");
    EXPECT_EQ(s->creations.size(), 1u);
    Write32(*s, S::STREAM_REG_TRANSMISSIONTYPE, S::TransmissionType_Multicast);
    char block[20] = "10.0.0.1";
    size_t size = sizeof(block);
    EXPECT_THROW(s->WritePort(S::STREAM_REG_DESTINATIONADDR, block, &size), std::invalid_argument);
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "239.0.0.1");
    WriteText(*s, S::STREAM_REG_DESTINATIONADDR, "239.1.2.3");
    EXPECT_EQ(ReadText(*s, S::STREAM_REG_DESTINATIONADDR), "239.1.2.3");
    ASSERT_EQ(s->creations.size(), 3u);
    EXPECT_EQ(s->creations[2].group.sin_addr.s_addr, htonl(0xEF010203));
}

TEST_F(StreamGEVTest, GrabberTypeRegister) {
    auto s = Make();
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TYPE), 3u);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TYPE_IS_SOCKET_DRIVER_AVAILABLE), 1u);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_TYPE_IS_WINDOWS_FILTER_DRIVER_AVAILABLE), 0u);
    Write32(*s, S::STREAM_REG_TYPE, 3);
    EXPECT_EQ(s->creations.size(), 1u);
    uint32_t value = 0;
    size_t size = 4;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_TYPE, &value, &size));
}

TEST_F(StreamGEVTest, GrabberSettingRegisters) {
    auto s = Make();
    Write32(*s, S::STREAM_REG_PACKETTIMEOUT, 0);  // would expire every frame at once
    EXPECT_EQ(Read32(*s, S::STREAM_REG_PACKETTIMEOUT), 1u);
    EXPECT_EQ(s->Grabber()->properties[1], 1u);
    Write32(*s, S::STREAM_REG_FRAMERETENTION, 300);
    EXPECT_EQ(s->Grabber()->properties[2], 300u);
    Write32(*s, S::STREAM_REG_ENABLERESEND, 0);
    EXPECT_EQ(s->Grabber()->properties[0], 0u);

    const uint32_t max = Read32(*s, S::STREAM_REG_SOCKETBUFFERSIZE_MAX);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_SOCKETBUFFERSIZE), std::min<uint32_t>(max, 2048));
    Write32(*s, S::STREAM_REG_SOCKETBUFFERSIZE, 0xFFFFFFFF);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_SOCKETBUFFERSIZE), std::max<uint32_t>(max, 1));
    EXPECT_EQ(s->Grabber()->properties[3], std::max<uint32_t>(max, 1));

    uint32_t value = 7;
    size_t size = 4;
    EXPECT_ANY_THROW(s->WritePort(S::STREAM_REG_RESENDREQUESTTHRESHOLD, &value, &size));
    EXPECT_EQ(Read32(*s, S::STREAM_REG_RESENDREQUESTTHRESHOLD), 5u);

    EXPECT_EQ(Read32(*s, S::STREAM_REG_RECEIVEWINDOWSIZE), 10u);
    Write32(*s, S::STREAM_REG_RECEIVEWINDOWSIZE, 500);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_RECEIVEWINDOWSIZE), 100u);

    s->Grabber()->properties[5] = 17;
    uint64_t total = 0;
    size = 8;
    ASSERT_EQ(s->ReadPort(S::STREAM_REG_STATISTIC_TOTAL_BUFFER_COUNT, &total, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(total, 17u);
}

// The timing registers take times up to 2^31 - 1 ms; a larger value is refused with its
// reason as the last error, and the register and the grabber keep what they had. The
// socket grabber has no resend timeouts: there a value within the range fails as before.
TEST_F(StreamGEVTest, TimingRegistersRefuseTimesPastTheirMaximum) {
    const struct {
        const char* name;
        uint64_t address;
        uint32_t initial;
        int property;  // the fake grabber's parameter, -1: none
    } registers[] = {{"FrameRetention", S::STREAM_REG_FRAMERETENTION, 200, 2},
                     {"PacketTimeout", S::STREAM_REG_PACKETTIMEOUT, 40, 1},
                     {"ResendTimeout", S::STREAM_REG_RESENDTIMEOUT, 2, -1},
                     {"ResendRequestResponseTimeout", S::STREAM_REG_RESENDREQUESTRESPONSETIMEOUT, 2, -1}};
    const uint32_t cMaximum = 2147483647;
    for (const auto& r : registers) {
        const uint32_t values[] = {0xFFFFFFFFu, 2147483648u, cMaximum, r.initial};
        for (uint32_t value : values) {
            SCOPED_TRACE(std::string(r.name) + " := " + std::to_string(value));
            auto s = Make();
            const uint32_t before = r.property >= 0 ? 1234 : r.initial;
            if (r.property >= 0) Write32(*s, r.address, before);
            SetLastError(GC_ERR_SUCCESS, "");
            uint32_t v = value;
            size_t size = 4;
            GC_ERROR rc = GC_ERR_SUCCESS;
            bool threw = false;
            try {
                rc = s->WritePort(r.address, &v, &size);
            } catch (const std::exception&) {
                threw = true;
            }
            if (value > cMaximum) {
                EXPECT_FALSE(threw);
                EXPECT_EQ(rc, cLastErrorAlreadySet);
                GC_ERROR code = 0;
                char text[256] = {0};
                size_t textSize = sizeof(text);
                GetLastError(&code, text, &textSize);
                EXPECT_EQ(code, GC_ERR_INVALID_VALUE) << text;
                EXPECT_NE(std::string(text).find(r.name), std::string::npos) << text;
                EXPECT_NE(std::string(text).find("2147483647"), std::string::npos) << text;
                EXPECT_EQ(Read32(*s, r.address), before);
            } else if (r.property >= 0) {
                EXPECT_FALSE(threw);
                EXPECT_EQ(rc, GC_ERR_SUCCESS);
                EXPECT_EQ(Read32(*s, r.address), value);
            } else {
                EXPECT_TRUE(threw);
                EXPECT_EQ(Read32(*s, r.address), before);
            }
            if (r.property < 0) continue;
            const uint32_t expected = value > cMaximum ? before : value;
            EXPECT_EQ(s->Grabber()->properties[r.property], expected);
            // Preparing the stream hands the grabber what the register holds.
            s->Grabber()->properties[r.property] = 0;
            const std::vector<BUFFER_HANDLE> h = Announce(*s, 1);
            ASSERT_EQ(s->QueueBuffer(h[0]), GC_ERR_SUCCESS);
            EXPECT_EQ(s->Grabber()->properties[r.property], expected);
        }
    }
    // A part of the register written alone is judged with the rest of it.
    auto s = Make();
    const uint16_t high = 0x8000;
    size_t size = 2;
    EXPECT_EQ(s->WritePort(S::STREAM_REG_FRAMERETENTION + 2, &high, &size), cLastErrorAlreadySet);
    EXPECT_EQ(Read32(*s, S::STREAM_REG_FRAMERETENTION), 200u);
    EXPECT_EQ(s->Grabber()->properties[2], 200u);
}

TEST_F(StreamGEVTest, AddressesAbove32BitsAreInvalid) {
    auto s = Make();
    uint32_t value = 0;
    size_t size = 4;
    EXPECT_THROW(s->ReadPort(0x100000000ull + S::STREAM_REG_TYPE, &value, &size), std::invalid_argument);
    EXPECT_THROW(s->WritePort(0x100000000ull + S::STREAM_REG_TYPE, &value, &size), std::invalid_argument);
}

TEST(StreamGEVSocketBuffer, MaximumFromTheKernelLimit) {
    const struct {
        const char* content;
        uint32_t kB;
    } rows[] = {{"212992\n", 208}, {"4194304", 4096}, {"1023", 0}, {"abc\n", 64}, {"", 64}, {"12x", 64}};
    char path[] = "/tmp/rmem_maxXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content);
        FILE* f = std::fopen(path, "w");
        ASSERT_NE(f, nullptr);
        std::fputs(row.content, f);
        std::fclose(f);
        EXPECT_EQ(CStreamGEV::DetermineSocketBufferSizeMaxValue(path), row.kB);
    }
    unlink(path);
    EXPECT_EQ(CStreamGEV::DetermineSocketBufferSizeMaxValue("/nonexistent/rmem_max"), 64u);
}
