#include "ModuleFixture.h"

#include <GenTLProducerBase/DefaultStaticStreamInfo.h>

#include <gmock/gmock.h>

#include <map>

namespace {

using fake::CFakeStream;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
typedef std::vector<std::string> Log;
typedef std::vector<size_t> Order;

class StreamTest : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        iface = OpenInterface("IF0");
        ASSERT_TRUE(iface);
        device = OpenDevice(*iface, "IF0-DEV0");
        ASSERT_TRUE(device);
        stream = OpenStream(*device);
        ASSERT_TRUE(stream);
    }
    void TearDown() override {
        std::string why;
        EXPECT_TRUE(stream->QueuesConsistent(&why)) << why;
        ModuleFixture::TearDown();
    }

    BUFFER_HANDLE Announce(size_t size = 64) {
        BUFFER_HANDLE h = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(size, nullptr, &h));
        return h;
    }
    size_t SizeInfo(STREAM_INFO_CMD cmd) {
        INFO_DATATYPE type = 0;
        size_t value = 0, size = sizeof(value);
        EXPECT_EQ(GC_ERR_SUCCESS, stream->GetInfo(cmd, &type, &value, &size));
        EXPECT_EQ(INFO_DATATYPE_SIZET, type);
        return value;
    }
    bool Grabbing() {
        INFO_DATATYPE type = 0;
        bool8_t value = false;
        size_t size = 1;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->GetInfo(STREAM_INFO_IS_GRABBING, &type, &value, &size));
        return value;
    }
    S_EVENT_NEW_BUFFER Deliver(GC_ERROR expected = GC_ERR_SUCCESS) {
        S_EVENT_NEW_BUFFER data = {nullptr, nullptr};
        size_t size = sizeof(data);
        EXPECT_EQ(expected, stream->GetFilledBuffer(&data, &size));
        return data;
    }
    void Consistent() {
        std::string why;
        EXPECT_TRUE(stream->QueuesConsistent(&why)) << why;
    }

    boost::shared_ptr<fake::CFakeInterface> iface;
    boost::shared_ptr<fake::CFakeDevice> device;
    boost::shared_ptr<CFakeStream> stream;
};

TEST_F(StreamTest, AnnounceQueueRevoke) {
    std::vector<uint8_t> memory(128);
    BUFFER_HANDLE h0 = nullptr, h1 = nullptr, dup = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->AnnounceBuffer(memory.data(), memory.size(), (void*)0x1234, &h0));
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->AnnounceBuffer(memory.data(), memory.size(), nullptr, &dup));
    EXPECT_EQ(nullptr, dup);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(32, (void*)0x99, &h1));
    EXPECT_EQ(2u, SizeInfo(STREAM_INFO_NUM_ANNOUNCED));
    EXPECT_EQ(2u, Read32(*stream, CDefaultStream::STREAM_REG_STAT_ACCOUNCEDBUFFERCOUNT));
    INFO_DATATYPE type;
    void* base = nullptr;
    size_t size = sizeof(base);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(h0, BUFFER_INFO_BASE, &type, &base, &size));
    EXPECT_EQ(memory.data(), base);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h0));
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->QueueBuffer(h0));
    void* buffer = nullptr;
    void* user = nullptr;
    EXPECT_EQ(GC_ERR_BUSY, stream->RevokeBuffer(h0, &buffer, &user)) << "queued";
    EXPECT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(h1, &buffer, &user));
    EXPECT_EQ(nullptr, buffer) << "stream-allocated memory is not handed back";
    EXPECT_EQ((void*)0x99, user);
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->QueueBuffer(h1)) << "revoked: not unqueued";
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, stream->GetBufferInfo(h1, BUFFER_INFO_BASE, &type, &base, &size));
    BUFFER_HANDLE again = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(16, nullptr, &again));
    EXPECT_EQ(h1, again) << "the freed record and its index are reused";
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, stream->QueueBuffer(HandleMapper::MakeSpecialStreamBufferHandle(57)));
    EXPECT_EQ(GC_ERR_INVALID_HANDLE, stream->QueueBuffer(nullptr));
    Consistent();
}

TEST_F(StreamTest, GetBufferIdSkipsFreeRecords) {
    BUFFER_HANDLE h0 = Announce(), h1 = Announce(), h2 = Announce();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->RevokeBuffer(h1, nullptr, nullptr));
    BUFFER_HANDLE h = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferID(0, &h));
    EXPECT_EQ(h0, h);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferID(1, &h));
    EXPECT_EQ(h2, h);
    EXPECT_EQ(GC_ERR_INVALID_INDEX, stream->GetBufferID(2, &h));
}

struct AnnounceFailureCase {
    const char* hook;
    GC_ERROR expected;
};

class StreamAnnounceFailureTest : public StreamTest, public ::testing::WithParamInterface<AnnounceFailureCase> {};

TEST_P(StreamAnnounceFailureTest, NothingAnnounced) {
    Announce();  // record 0 exists and is taken; the next announce needs a new record
    stream->FailAt(GetParam().hook);
    BUFFER_HANDLE h = (BUFFER_HANDLE)0x1;
    EXPECT_EQ(GetParam().expected, stream->AllocAndAnnounceBuffer(16, nullptr, &h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(1u, SizeInfo(STREAM_INFO_NUM_ANNOUNCED));
    Consistent();
    stream->FailAt("");
    EXPECT_NE(nullptr, Announce());
}

INSTANTIATE_TEST_SUITE_P(Hooks, StreamAnnounceFailureTest,
                         ::testing::Values(AnnounceFailureCase{"CreateBuffer", GC_ERR_ERROR},
                                           AnnounceFailureCase{"RegisterBuffer", GC_ERR_IO}));

TEST_F(StreamTest, AllocationFailureAnnouncesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer allocators stop the process on impossible sizes";
#endif
    BUFFER_HANDLE h = (BUFFER_HANDLE)0x1;
    EXPECT_EQ(GC_ERR_ERROR, stream->AllocAndAnnounceBuffer(~size_t(0) / 2, nullptr, &h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(0u, SizeInfo(STREAM_INFO_NUM_ANNOUNCED));
    EXPECT_NE(nullptr, Announce()) << "the record is reused";
}

TEST_F(StreamTest, FailedDeregistrationKeepsTheBufferAnnounced) {
    BUFFER_HANDLE h = Announce();
    stream->FailAt("DeregisterBuffer");
    EXPECT_EQ(GC_ERR_IO, stream->RevokeBuffer(h, nullptr, nullptr));
    EXPECT_EQ(1u, SizeInfo(STREAM_INFO_NUM_ANNOUNCED));
    EXPECT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h));
}

// Flush table: five records placed as output O1 O2 (0, 1), to-be-filled T1 (2), input I1 (3), unqueued U1 (4).
struct FlushCase {
    const char* name;
    ACQ_QUEUE_TYPE operation;
    GC_ERROR result;
    Order unqueued, input, toBeFilled, output;
    bool flushHookRuns;
};

class StreamFlushTest : public StreamTest, public ::testing::WithParamInterface<FlushCase> {
protected:
    void Place() {
        for (int i = 0; i < 5; ++i) Announce();
        stream->Place(0, CDefaultStream::OutputQueue);
        stream->Place(1, CDefaultStream::OutputQueue);
        stream->Place(2, CDefaultStream::ToBeFilledQueue);
        stream->Place(3, CDefaultStream::InputQueue);
        stream->Place(4, CDefaultStream::UnqueuedQueue);
        for (size_t i = 0; i < 5; ++i) {
            stream->Record(i)->m_bNewData = true;
            stream->Record(i)->m_nFrameID = 100 + i;
        }
        stream->TakeLog();
    }
};

TEST_P(StreamFlushTest, Moves) {
    const FlushCase& c = GetParam();
    Place();
    EXPECT_EQ(c.result, stream->FlushQueue(c.operation));
    EXPECT_EQ(c.unqueued, stream->Order(CDefaultStream::UnqueuedQueue));
    EXPECT_EQ(c.input, stream->Order(CDefaultStream::InputQueue));
    EXPECT_EQ(c.toBeFilled, stream->Order(CDefaultStream::ToBeFilledQueue));
    EXPECT_EQ(c.output, stream->Order(CDefaultStream::OutputQueue));
    const Log log = stream->TakeLog();
    EXPECT_EQ(c.flushHookRuns, std::find(log.begin(), log.end(), "FlushToBeFilled") != log.end());
    Consistent();
    if (c.operation == ACQ_QUEUE_INPUT_TO_OUTPUT) {
        // Buffers that were never filled are reset before they reach the output queue.
        EXPECT_TRUE(stream->Record(0)->m_bNewData);
        EXPECT_FALSE(stream->Record(2)->m_bNewData);
        EXPECT_FALSE(stream->Record(3)->m_bNewData);
        EXPECT_EQ(0u, stream->Record(3)->m_nFrameID);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, StreamFlushTest,
    ::testing::Values(FlushCase{"InputToOutput", ACQ_QUEUE_INPUT_TO_OUTPUT, 0, {4}, {}, {}, {0, 1, 2, 3}, true},
                      FlushCase{"OutputDiscard", ACQ_QUEUE_OUTPUT_DISCARD, 0, {0, 1, 4}, {3}, {2}, {}, false},
                      FlushCase{"AllToInput", ACQ_QUEUE_ALL_TO_INPUT, 0, {}, {0, 1, 2, 3, 4}, {}, {}, true},
                      FlushCase{"UnqueuedToInput", ACQ_QUEUE_UNQUEUED_TO_INPUT, 0, {}, {3, 4}, {2}, {0, 1}, false},
                      FlushCase{"AllDiscard", ACQ_QUEUE_ALL_DISCARD, 0, {0, 1, 2, 3, 4}, {}, {}, {}, true},
                      FlushCase{"Unknown", 99, GC_ERR_NOT_IMPLEMENTED, {4}, {3}, {2}, {0, 1}, false}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

TEST_F(StreamFlushTest, FailingEngineFlushStillMovesEveryQueue) {
    Place();
    stream->FailAt("FlushToBeFilled");
    EXPECT_EQ(GC_ERR_IO, stream->FlushQueue(ACQ_QUEUE_ALL_TO_INPUT));
    EXPECT_EQ((Order{0, 1, 2, 3, 4}), stream->Order(CDefaultStream::InputQueue));
}

TEST_F(StreamTest, StartChecks) {
    EXPECT_EQ(GC_ERR_INVALID_BUFFER, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1)) << "no buffer";
    Announce();
    stream->TakeLog();
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 0));
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, stream->StartAcquisition(7, 1));
    EXPECT_TRUE(stream->TakeLog().empty()) << "failed checks call no hook";
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1));
    EXPECT_THAT(stream->TakeLog(), ElementsAre("PrepareGrab", "UpdateQueues", "StartStreaming"));
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1));
    BUFFER_HANDLE h;
    EXPECT_EQ(GC_ERR_BUSY, stream->AllocAndAnnounceBuffer(8, nullptr, &h)) << "announce while grabbing";
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, stream->StopAcquisition(5));
    EXPECT_TRUE(Grabbing());
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_KILL));
    EXPECT_FALSE(Grabbing());
}

TEST_F(StreamTest, AnnounceAnytimeAllowsStartWithoutBuffers) {
    Write32(*stream, CDefaultStream::STREAM_REG_ANNOUNCEANYTIMEENABLE, 5);
    EXPECT_EQ(1u, Read32(*stream, CDefaultStream::STREAM_REG_ANNOUNCEANYTIMEENABLE));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1));
    EXPECT_NE(nullptr, Announce()) << "announce while grabbing is allowed now";
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

struct HookFailureCase {
    const char* name;
    const char* hook;
    bool stop;  // the failure is injected into the stop instead of the start
    GC_ERROR result;
    Log log;
    bool grabbingAfter;
};

class StreamHookFailureTest : public StreamTest, public ::testing::WithParamInterface<HookFailureCase> {};

TEST_P(StreamHookFailureTest, StartStop) {
    const HookFailureCase& c = GetParam();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(Announce()));
    stream->TakeLog();
    if (c.stop) {
        ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
        stream->TakeLog();
        stream->FailAt(c.hook);
        EXPECT_EQ(c.result, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
    } else {
        stream->FailAt(c.hook);
        EXPECT_EQ(c.result, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    }
    EXPECT_EQ(c.log, stream->TakeLog());
    EXPECT_EQ(c.grabbingAfter, Grabbing());
    EXPECT_EQ(c.grabbingAfter, stream->EngineStreaming()) << "engine state follows the grabbing state";
    Consistent();
    // The stream recovers: a clean start and stop work afterwards.
    stream->FailAt("");
    if (Grabbing()) {
        EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
    }
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1));
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, StreamHookFailureTest,
    ::testing::Values(
        HookFailureCase{"StartPrepare", "PrepareGrab", false, GC_ERR_IO, {"PrepareGrab", "FinishGrab"}, false},
        HookFailureCase{"StartUpdateIgnored",
                        "UpdateQueues",
                        false,
                        GC_ERR_SUCCESS,
                        {"PrepareGrab", "UpdateQueues", "StartStreaming"},
                        true},
        HookFailureCase{"StartStreaming",
                        "StartStreaming",
                        false,
                        GC_ERR_IO,
                        {"PrepareGrab", "UpdateQueues", "StartStreaming", "StopStreaming", "FinishGrab"},
                        false},
        HookFailureCase{
            "StopStreaming", "StopStreaming", true, GC_ERR_IO, {"UpdateQueues", "StopStreaming", "FinishGrab"}, false},
        HookFailureCase{
            "StopFinish", "FinishGrab", true, GC_ERR_IO, {"UpdateQueues", "StopStreaming", "FinishGrab"}, false},
        HookFailureCase{"StopUpdateIgnored",
                        "UpdateQueues",
                        true,
                        GC_ERR_SUCCESS,
                        {"UpdateQueues", "StopStreaming", "FinishGrab"},
                        false}),
    [](const ::testing::TestParamInfo<HookFailureCase>& info) { return std::string(info.param.name); });

TEST_F(StreamTest, DeliveryInCompletionOrder) {
    BUFFER_HANDLE h[3] = {Announce(), Announce(), Announce()};
    for (BUFFER_HANDLE b : h) ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(b));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    Deliver(GC_ERR_NO_DATA);
    EXPECT_EQ(3u, SizeInfo(STREAM_INFO_NUM_QUEUED));
    EXPECT_EQ(2u, stream->CompleteBuffers(2));
    EXPECT_EQ(2u, SizeInfo(STREAM_INFO_NUM_AWAIT_DELIVERY));
    INFO_DATATYPE type;
    bool8_t flag = false;
    size_t size = 1;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(h[2], BUFFER_INFO_IS_ACQUIRING, &type, &flag, &size));
    EXPECT_TRUE(flag);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(h[0], BUFFER_INFO_IS_QUEUED, &type, &flag, &size));
    EXPECT_TRUE(flag);
    S_EVENT_NEW_BUFFER first = Deliver();
    EXPECT_EQ(h[0], first.BufferHandle);
    uint64_t frame = 0;
    size = 8;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(h[0], BUFFER_INFO_FRAMEID, &type, &frame, &size));
    EXPECT_EQ(1u, frame);
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(h[0], BUFFER_INFO_IS_QUEUED, &type, &flag, &size));
    EXPECT_FALSE(flag) << "a delivered buffer is unqueued";
    EXPECT_EQ(h[1], Deliver().BufferHandle);
    Deliver(GC_ERR_NO_DATA);
    EXPECT_EQ(2u, Read32(*stream, CDefaultStream::STREAM_REG_STAT_DELIVEREDFRAMECOUNT));
    EXPECT_EQ(1u, Read32(*stream, CDefaultStream::STREAM_REG_STAT_STARTEDFRAMECOUNT));
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

TEST_F(StreamTest, SizeQueriesLeaveTheBufferQueued) {
    BUFFER_HANDLE h = Announce();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    stream->CompleteBuffers(1);
    size_t size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, stream->GetFilledBuffer(nullptr, &size));
    EXPECT_EQ(16u, size);
    uint8_t small[15];
    size = sizeof(small);
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, stream->GetFilledBuffer(small, &size));
    EXPECT_EQ(15u, size);
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, stream->GetFilledBuffer(small, nullptr));
    EXPECT_EQ(1u, SizeInfo(STREAM_INFO_NUM_AWAIT_DELIVERY));
    EXPECT_EQ(h, Deliver().BufferHandle);
    INFO_DATATYPE type;
    uint64_t delivered = 0;
    size = 8;
    stream->GetInfo(STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size);
    EXPECT_EQ(1u, delivered) << "size queries are not deliveries";
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

struct AutoStopCase {
    const char* name;
    const char* failHook;
};

class StreamAutoStopTest : public StreamTest, public ::testing::WithParamInterface<AutoStopCase> {};

// The update that puts the second filled buffer out stops the engine, before anything is
// taken; the third buffer goes back cleared. A failing stop fails no delivery.
TEST_P(StreamAutoStopTest, SecondFilledBufferOutStopsTheEngine) {
    BUFFER_HANDLE h[3] = {Announce(), Announce(), Announce()};
    for (BUFFER_HANDLE b : h) ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(b));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 2));
    stream->CompleteBuffers(1);
    EXPECT_EQ(h[0], Deliver().BufferHandle);
    EXPECT_TRUE(stream->EngineStreaming());
    stream->CompleteBuffers(2);
    stream->TakeLog();
    stream->FailAt(GetParam().failHook);
    EXPECT_EQ(h[1], Deliver().BufferHandle);
    EXPECT_THAT(stream->TakeLog(), ElementsAre("UpdateQueues", "StopStreaming", "FinishGrab"));
    EXPECT_FALSE(stream->EngineStreaming());
    EXPECT_EQ((Order{2}), stream->Order(CDefaultStream::InputQueue));
    EXPECT_FALSE(stream->Record(2)->m_bNewData);
    EXPECT_TRUE(Grabbing()) << "the flag stays until DSStopAcquisition";
    Deliver(GC_ERR_NO_DATA);
    EXPECT_THAT(stream->TakeLog(), ElementsAre("UpdateQueues")) << "the engine is stopped once";
    stream->FailAt("");
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
    EXPECT_THAT(stream->TakeLog(), ElementsAre("UpdateQueues", "StopStreaming", "FinishGrab"));
    EXPECT_FALSE(Grabbing());
    INFO_DATATYPE type;
    uint64_t delivered = 0;
    size_t size = 8;
    stream->GetInfo(STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size);
    EXPECT_EQ(2u, delivered);
}

INSTANTIATE_TEST_SUITE_P(Failures, StreamAutoStopTest,
                         ::testing::Values(AutoStopCase{"Clean", ""}, AutoStopCase{"StopFails", "StopStreaming"},
                                           AutoStopCase{"FinishFails", "FinishGrab"}),
                         [](const ::testing::TestParamInfo<AutoStopCase>& info) {
                             return std::string(info.param.name);
                         });

// Buffers a stopped acquisition left on the output queue belong to the consumer, not to
// the count of the next start: DSStartAcquisition(1) after them still runs until a buffer
// of its own is filled, and then stops, whether the consumer takes the buffers or
// discards them with a flush.
struct LeftOverCase {
    const char* name;
    bool flush;
};

class StreamLeftOverTest : public StreamTest, public ::testing::WithParamInterface<LeftOverCase> {
protected:
    // Takes or discards every buffer waiting; the taken ones in order.
    std::vector<BUFFER_HANDLE> Dispose() {
        std::vector<BUFFER_HANDLE> taken;
        if (GetParam().flush) {
            EXPECT_EQ(GC_ERR_SUCCESS, stream->FlushQueue(ACQ_QUEUE_OUTPUT_DISCARD));
            return taken;
        }
        for (;;) {
            S_EVENT_NEW_BUFFER data = {nullptr, nullptr};
            size_t size = sizeof(data);
            if (stream->GetFilledBuffer(&data, &size) != GC_ERR_SUCCESS) return taken;
            taken.push_back(data.BufferHandle);
        }
    }
    std::vector<BUFFER_HANDLE> Expected(std::vector<BUFFER_HANDLE> handles) {
        return GetParam().flush ? std::vector<BUFFER_HANDLE>() : handles;
    }
};

TEST_P(StreamLeftOverTest, DoNotCountTowardTheFramesAskedFor) {
    BUFFER_HANDLE h[4] = {Announce(), Announce(), Announce(), Announce()};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h[0]));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h[1]));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
        stream->CompleteBuffers(2);
        EXPECT_EQ(2u, SizeInfo(STREAM_INFO_NUM_AWAIT_DELIVERY));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h[2]));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h[3]));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, 1));
        EXPECT_EQ(Expected({h[0], h[1]}), Dispose());
        EXPECT_TRUE(stream->EngineStreaming()) << "stopped by the left-overs";
        ASSERT_EQ(1u, stream->CompleteBuffers(1));
        EXPECT_EQ(Expected({h[2]}), Dispose());
        EXPECT_FALSE(stream->EngineStreaming()) << "still running after the frame asked for";
        EXPECT_TRUE(Grabbing());
        EXPECT_EQ(0u, stream->CompleteBuffers(1)) << "the engine holds no buffer any more";
        EXPECT_EQ((Order{3}), stream->Order(CDefaultStream::InputQueue));
        EXPECT_FALSE(stream->Record(3)->m_bNewData);
        ASSERT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
        EXPECT_FALSE(Grabbing());
        ASSERT_EQ(GC_ERR_SUCCESS, stream->FlushQueue(ACQ_QUEUE_ALL_DISCARD));
    }
    INFO_DATATYPE type;
    uint64_t delivered = 0;
    size_t size = 8;
    stream->GetInfo(STREAM_INFO_NUM_DELIVERED, &type, &delivered, &size);
    EXPECT_EQ(GetParam().flush ? 0u : 3u, delivered) << "deliveries since the start, left-overs included";
}

INSTANTIATE_TEST_SUITE_P(Consumers, StreamLeftOverTest,
                         ::testing::Values(LeftOverCase{"Taking", false}, LeftOverCase{"Flushing", true}),
                         [](const ::testing::TestParamInfo<LeftOverCase>& info) {
                             return std::string(info.param.name);
                         });

// A frame the engine completes while it is being stopped comes back with its buffer to
// the input queue: a buffer waiting to be filled, without the frame's data.
struct InFlightCase {
    const char* name;
    uint64_t count;  // ~0: stopped by DSStopAcquisition; otherwise by the count
};

class StreamInFlightTest : public StreamTest, public ::testing::WithParamInterface<InFlightCase> {};

TEST_P(StreamInFlightTest, FrameCompletedWhileStoppingIsNotNewData) {
    const bool counted = GetParam().count != ~uint64_t(0);
    BUFFER_HANDLE h[3] = {Announce(), Announce(), Announce()};
    for (BUFFER_HANDLE b : h) ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(b));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, GetParam().count));
    stream->CompleteBuffers(1);
    stream->CompleteWhileStopping(1);
    if (counted) {
        EXPECT_EQ(h[0], Deliver().BufferHandle);
        EXPECT_FALSE(stream->EngineStreaming());
    } else {
        EXPECT_EQ(1u, SizeInfo(STREAM_INFO_NUM_AWAIT_DELIVERY));
        ASSERT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
    }
    EXPECT_EQ((Order{1, 2}), stream->Order(CDefaultStream::InputQueue));
    for (size_t i : {1, 2}) {
        INFO_DATATYPE type = 0;
        bool8_t newData = 1;
        size_t size = sizeof(newData);
        ASSERT_EQ(GC_ERR_SUCCESS, stream->GetBufferInfo(h[i], BUFFER_INFO_NEW_DATA, &type, &newData, &size));
        EXPECT_FALSE(newData) << i;
        uint64_t frame = 0;
        size = sizeof(frame);
        EXPECT_EQ(GC_ERR_NOT_AVAILABLE, stream->GetBufferInfo(h[i], BUFFER_INFO_FRAMEID, &type, &frame, &size)) << i;
    }
    if (counted) {
        EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, StreamInFlightTest,
                         ::testing::Values(InFlightCase{"Automatic", 1}, InFlightCase{"Explicit", ~uint64_t(0)}),
                         [](const ::testing::TestParamInfo<InFlightCase>& info) {
                             return std::string(info.param.name);
                         });

// A queue update that fails (an engine that could not take a buffer, say) holds back no
// buffer that waits: it is delivered; only with nothing to deliver does the failure show.
TEST_F(StreamTest, FailedUpdateDoesNotHoldBackAWaitingBuffer) {
    BUFFER_HANDLE h[2] = {Announce(), Announce()};
    for (BUFFER_HANDLE b : h) ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(b));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    stream->CompleteBuffers(1);
    EXPECT_EQ(1u, SizeInfo(STREAM_INFO_NUM_AWAIT_DELIVERY));
    stream->FailAt("UpdateQueues");
    EXPECT_EQ(h[0], Deliver().BufferHandle);
    Deliver(GC_ERR_IO);
    stream->FailAt("");
    stream->CompleteBuffers(1);
    EXPECT_EQ(h[1], Deliver().BufferHandle);
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

TEST_F(StreamTest, DestroyWhileGrabbingStopsTheEngineFirst) {
    ASSERT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(Announce()));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    stream->TakeLog();
    ASSERT_EQ(GC_ERR_SUCCESS, device->DSClose("Stream0"));
    EXPECT_THAT(stream->TakeLog(), ElementsAre("StopStreaming", "FinishGrab"));
    EXPECT_FALSE(stream->EngineStreaming());
    EXPECT_EQ(nullptr, stream->Record(0)) << "records freed after the engine stopped";
}

struct StreamInfoCase {
    STREAM_INFO_CMD cmd;
    INFO_DATATYPE type;
    size_t size;
};

class StreamInfoTypeTest : public StreamTest, public ::testing::WithParamInterface<StreamInfoCase> {};

TEST_P(StreamInfoTypeTest, TypeAndSize) {
    INFO_DATATYPE type = -1;
    size_t size = 0;
    ASSERT_EQ(GC_ERR_SUCCESS, stream->GetInfo(GetParam().cmd, &type, nullptr, &size));
    EXPECT_EQ(GetParam().type, type);
    EXPECT_EQ(GetParam().size, size);
    std::vector<uint8_t> buffer(size);
    size_t shortSize = size - 1;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, stream->GetInfo(GetParam().cmd, &type, buffer.data(), &shortSize));
}

INSTANTIATE_TEST_SUITE_P(Commands, StreamInfoTypeTest,
                         ::testing::Values(StreamInfoCase{STREAM_INFO_ID, INFO_DATATYPE_STRING, 8},
                                           StreamInfoCase{STREAM_INFO_NUM_DELIVERED, INFO_DATATYPE_UINT64, 8},
                                           StreamInfoCase{STREAM_INFO_NUM_UNDERRUN, INFO_DATATYPE_UINT64, 8},
                                           StreamInfoCase{STREAM_INFO_NUM_ANNOUNCED, INFO_DATATYPE_SIZET, 8},
                                           StreamInfoCase{STREAM_INFO_NUM_QUEUED, INFO_DATATYPE_SIZET, 8},
                                           StreamInfoCase{STREAM_INFO_NUM_AWAIT_DELIVERY, INFO_DATATYPE_SIZET, 8},
                                           StreamInfoCase{STREAM_INFO_NUM_STARTED, INFO_DATATYPE_UINT64, 8},
                                           StreamInfoCase{STREAM_INFO_PAYLOAD_SIZE, INFO_DATATYPE_SIZET, 8},
                                           StreamInfoCase{STREAM_INFO_IS_GRABBING, INFO_DATATYPE_BOOL8, 1},
                                           StreamInfoCase{STREAM_INFO_DEFINES_PAYLOADSIZE, INFO_DATATYPE_BOOL8, 1},
                                           StreamInfoCase{STREAM_INFO_TLTYPE, INFO_DATATYPE_STRING, 7},
                                           StreamInfoCase{STREAM_INFO_NUM_CHUNKS_MAX, INFO_DATATYPE_SIZET, 8},
                                           StreamInfoCase{STREAM_INFO_BUF_ANNOUNCE_MIN, INFO_DATATYPE_SIZET, 8},
                                           StreamInfoCase{STREAM_INFO_BUF_ALIGNMENT, INFO_DATATYPE_SIZET, 8}));

TEST_F(StreamTest, UnknownStreamInfoAndRegisters) {
    INFO_DATATYPE type = 5;
    size_t size = 5;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, stream->GetInfo(STREAM_INFO_CUSTOM_ID, &type, nullptr, &size));
    EXPECT_EQ(0, type);
    EXPECT_EQ(0u, size);
    EXPECT_EQ("Stream0", ReadText(*stream, CDefaultStream::STREAM_REG_STREAMID, 256));
    EXPECT_EQ(1024u, Read32(*stream, CDefaultStream::STREAM_REG_PAYLOADSIZE));
    EXPECT_EQ(1u, Read32(*stream, CDefaultStream::STREAM_REG_AUTOBUFFERPROPERTIES));
    EXPECT_EQ(100u, Read32(*stream, CDefaultStream::STREAM_REG_MAXNUMBUFFER));
    Write32(*stream, CDefaultStream::STREAM_REG_MAXNUMBUFFER, 12);
    EXPECT_EQ(12u, Read32(*stream, CDefaultStream::STREAM_REG_MAXNUMBUFFER));
    EXPECT_EQ(0u, Read32(*stream, CDefaultStream::STREAM_REG_ISGRABBING));
}

TEST_F(StreamTest, EventRegistration) {
    EVENT_HANDLE h = nullptr, again = (EVENT_HANDLE)0x77;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, stream->Register(EVENT_MODULE, &h));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, stream->Unregister(EVENT_NEW_BUFFER));
    ASSERT_EQ(GC_ERR_SUCCESS, stream->Register(EVENT_NEW_BUFFER, &h));
    EXPECT_TRUE(HandleMapper::LookUpEvent(h));
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, stream->Register(EVENT_NEW_BUFFER, &again));
    EXPECT_EQ((EVENT_HANDLE)0x77, again);
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, stream->Unregister(EVENT_MODULE));
    EXPECT_EQ(GC_ERR_SUCCESS, stream->Unregister(EVENT_NEW_BUFFER));
    EXPECT_FALSE(HandleMapper::LookUpEvent(h));
}

// Buffer records answered directly.
class BufferInfoTest : public ::testing::Test {
protected:
    BufferInfoTest() : record(3, nullptr) { record.Initialize(64, nullptr, (void*)0x5); }
    GC_ERROR Ask(BUFFER_INFO_CMD cmd, INFO_DATATYPE* type, size_t* size) {
        return record.GetBufferInfo(cmd, type, value, size);
    }
    CDefaultStreamBuffer record;
    uint8_t value[64];
};

TEST_F(BufferInfoTest, DataDependentCommandsNeedNewData) {
    INFO_DATATYPE type = 0;
    size_t size = 8;
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, Ask(BUFFER_INFO_FRAMEID, &type, &size));
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, Ask(BUFFER_INFO_TIMESTAMP, &type, &size));
    record.m_bNewData = true;
    record.m_nFrameID = 42;
    EXPECT_EQ(GC_ERR_SUCCESS, Ask(BUFFER_INFO_FRAMEID, &type, &size));
    uint64_t frame;
    std::memcpy(&frame, value, 8);
    EXPECT_EQ(42u, frame);
    record.ResetData();
    EXPECT_EQ(GC_ERR_NOT_AVAILABLE, Ask(BUFFER_INFO_FRAMEID, &type, &size));
}

TEST_F(BufferInfoTest, UnknownCommands) {
    INFO_DATATYPE type = 9;
    size_t size = 9;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, Ask(BUFFER_INFO_FILENAME, &type, &size));
    EXPECT_EQ(0, type);
    EXPECT_EQ(0u, size);
    type = 9;
    size = 9;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, Ask(BUFFER_INFO_TIMESTAMP_NS, &type, &size));
    EXPECT_EQ(9, type);
    EXPECT_EQ(9u, size);
}

TEST_F(BufferInfoTest, MultiPartBuffer) {
    uint32_t parts = 0;
    EXPECT_EQ(GC_ERR_NO_DATA, record.GetNumBufferParts(&parts));
    record.m_nPayloadType = PAYLOAD_TYPE_MULTI_PART;
    record.m_MultiPart.m_nNumParts = 2;
    record.m_MultiPart.m_Part[1].m_nDataType = 3;
    record.m_MultiPart.m_Part[1].m_nWidth = 640;
    INFO_DATATYPE type = 0;
    size_t size = 8;
    EXPECT_EQ(GC_ERR_NO_DATA, Ask(BUFFER_INFO_WIDTH, &type, &size));
    EXPECT_EQ(GC_ERR_SUCCESS, Ask(BUFFER_INFO_YPADDING, &type, &size));
    EXPECT_EQ(GC_ERR_SUCCESS, Ask(BUFFER_INFO_PAYLOADTYPE, &type, &size));
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetNumBufferParts(&parts));
    EXPECT_EQ(2u, parts);
    size_t v = 0;
    size = sizeof(v);
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetBufferPartInfo(1, BUFFER_PART_INFO_DATA_TYPE, &type, &v, &size));
    EXPECT_EQ(INFO_DATATYPE_SIZET, type);
    EXPECT_EQ(3u, v);
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetBufferPartInfo(1, BUFFER_PART_INFO_WIDTH, &type, &v, &size));
    EXPECT_EQ(640u, v);
    uint64_t ns = 0;
    size = 8;
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetBufferPartInfo(0, BUFFER_PART_INFO_DATA_FORMAT_NAMESPACE, &type, &ns, &size));
    EXPECT_EQ(4u, ns);
    EXPECT_EQ(GC_ERR_INVALID_INDEX, record.GetBufferPartInfo(2, BUFFER_PART_INFO_WIDTH, &type, &v, &size));
    type = 9;
    size = 9;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED,
              record.GetBufferPartInfo(0, BUFFER_PART_INFO_DELIVERED_IMAGEHEIGHT, &type, &v, &size));
    EXPECT_EQ(9, type);
}

TEST_F(BufferInfoTest, TransportMessage) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetBufferInfo(BUFFER_INFO_KVL_XAPI_ERROR_MSG, &type, nullptr, &size));
    EXPECT_EQ(1u, size);
    record.m_szXApiErrorMsg = "Error 0x1: lost";
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetBufferInfo(BUFFER_INFO_KVL_XAPI_ERROR_MSG, &type, nullptr, &size));
    EXPECT_EQ(16u, size);
    record.ResetData();
    EXPECT_EQ(GC_ERR_SUCCESS, record.GetBufferInfo(BUFFER_INFO_KVL_XAPI_ERROR_MSG, &type, nullptr, &size));
    EXPECT_EQ(16u, size) << "reset keeps the transport message";
}

// Queue mechanics on their own.
struct Item {
    Item* next = nullptr;
    Item* previous = nullptr;
    CIntrusiveQueue<Item, CIntrusiveQueueEvent>* pQueue = nullptr;
};

TEST(IntrusiveQueue, MovesAndWaitObject) {
    CIntrusiveQueue<Item, CIntrusiveQueueEvent> a, b;
    ASSERT_TRUE(a.InitEvent());
    WaitObject_t w = a.GetEvent().GetWaitObject();
    Item x, y, z;
    EXPECT_FALSE(WaitObjectIsSignalled(w));
    a.move_back(&x);
    a.move_back(&y);
    a.move_front(&z);
    EXPECT_TRUE(WaitObjectIsSignalled(w));
    EXPECT_EQ(&z, a.front());
    EXPECT_EQ(&y, a.back());
    a.move_back(&z);
    EXPECT_EQ(3u, a.size());
    EXPECT_EQ(&z, a.back());
    b.move_back(&x);
    b.move_back(&y);
    EXPECT_TRUE(WaitObjectIsSignalled(w)) << "one item left";
    b.move_back(&z);
    EXPECT_FALSE(WaitObjectIsSignalled(w)) << "clear exactly while empty";
    EXPECT_TRUE(b.holds(&z));
    EXPECT_EQ(3u, b.size());
    a.move_back(&x);
    a.move_back(&y);
    // One byte at most: a single reset empties the pipe.
    ResetWaitObject(w);
    EXPECT_FALSE(WaitObjectIsSignalled(w));
    b.clear();
    EXPECT_EQ(nullptr, z.pQueue);
}

}  // namespace

namespace {

TEST(StreamWithoutOwner, NewBufferEventCannotBeRegistered) {
    fake::CFakeStream stream(EnumerationInfoPtr(new CDefaultStaticStreamInfo("S", "Custom", 1)), nullptr);
    ASSERT_EQ(GC_ERR_SUCCESS, stream.Initialize());
    EVENT_HANDLE h = nullptr;
    EXPECT_EQ(GC_ERR_ERROR, stream.Register(EVENT_NEW_BUFFER, &h)) << "the event could never reach the stream";
    stream.Destroy();
}

}  // namespace
