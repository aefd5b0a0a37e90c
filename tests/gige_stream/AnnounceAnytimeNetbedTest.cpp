// Buffers announced while the acquisition runs (AnnounceAnytimeEnable), through
// ProducerGigE.cti and its exported functions only, from a camera in the network test bed.
#include "BedStreamTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <vector>

using namespace GenTL;

namespace {

// The stream's own registers (host byte order through the stream port).
const uint64_t cAnnounceAnytimeEnable = 0x134;
const uint64_t cAutoBufferProperties = 0x138;
const uint64_t cMaxNumBuffer = 0x13C;

// How the late buffer reaches the input queue, and what limits the grabber was prepared with.
struct LateBufferCase {
    const char* name;
    size_t extraBytes;      // the late buffer is this much larger than the first ones
    bool automaticBuffers;  // else the grabber is prepared for cMaxNumBuffer buffers only
    bool queueDirectly;     // DSQueueBuffer on the late buffer before the flush
    ACQ_QUEUE_TYPE flush;   // then this flush, with the delivered buffer unqueued
};
void PrintTo(const LateBufferCase& c, std::ostream* os) { *os << c.name; }

const LateBufferCase cCases[] = {
    {"LargerQueuedThenUnqueuedToInput", 1, true, true, ACQ_QUEUE_UNQUEUED_TO_INPUT},
    {"LargerByFlushUnqueuedToInput", 4096, true, false, ACQ_QUEUE_UNQUEUED_TO_INPUT},
    {"LargerByFlushAllToInput", 1, true, false, ACQ_QUEUE_ALL_TO_INPUT},
    {"BeyondBufferCountQueued", 0, false, true, ACQ_QUEUE_UNQUEUED_TO_INPUT},
    {"LargerBeyondBufferCountByFlushAllToInput", 1, false, false, ACQ_QUEUE_ALL_TO_INPUT},
};

class AnnounceAnytime : public CBedStreamTest, public ::testing::WithParamInterface<LateBufferCase> {
protected:
    BUFFER_HANDLE Next(GC_ERROR* rc) {
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        *rc = gentl.EventGetData(hEvent, &data, &size, 5000);
        return *rc == GC_ERR_SUCCESS ? data.BufferHandle : nullptr;
    }
    template <class T>
    T Info(BUFFER_HANDLE h, BUFFER_INFO_CMD cmd) {
        return gentl.BufferInfo<T>(hDS, h, cmd);
    }
    bool Queued(BUFFER_HANDLE h) { return Info<bool8_t>(h, BUFFER_INFO_IS_QUEUED) != 0; }
};

}  // namespace

// Two buffers are with the grabber when the acquisition starts; a third one, announced
// while it runs, is larger than both or beyond the buffer count the grabber was prepared
// for. It is accepted, filled like the others, and the delivery never stops.
TEST_P(AnnounceAnytime, LateBufferIsFilledAndDeliveryGoesOn) {
    const LateBufferCase& c = GetParam();
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    const size_t payload = width * height;
    ASSERT_GT(payload, 0u);
    if (!c.automaticBuffers) {
        WriteStream(cAutoBufferProperties, 0);
        WriteStream(cMaxNumBuffer, 2);
    }
    std::vector<BUFFER_HANDLE> buffers(2, nullptr);
    for (BUFFER_HANDLE& h : buffers) {
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, payload, nullptr, &h), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    WriteStream(cAnnounceAnytimeEnable, 1);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    WriteCamera(regs.start, regs.startValue);

    GC_ERROR rc = GC_ERR_SUCCESS;
    const BUFFER_HANDLE first = Next(&rc);
    ASSERT_EQ(rc, GC_ERR_SUCCESS);
    BUFFER_HANDLE late = nullptr;
    ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, payload + c.extraBytes, nullptr, &late), GC_ERR_SUCCESS);
    if (c.queueDirectly) {
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, late), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, first), GC_ERR_SUCCESS);
    }
    ASSERT_EQ(gentl.DSFlushQueue(hDS, c.flush), GC_ERR_SUCCESS);
    EXPECT_TRUE(Queued(late));
    EXPECT_TRUE(Queued(first));
    buffers.push_back(late);

    // Every buffer keeps coming round; a flush of the buffers with the grabber may cut
    // the frame that was arriving then, never more.
    std::set<BUFFER_HANDLE> seen;
    int incomplete = 0;
    size_t lateFilled = 0;
    for (int frame = 0; frame < 50; ++frame) {
        const BUFFER_HANDLE h = Next(&rc);
        ASSERT_EQ(rc, GC_ERR_SUCCESS) << "delivery " << frame << " stopped";
        seen.insert(h);
        if (Info<bool8_t>(h, BUFFER_INFO_IS_INCOMPLETE)) {
            ++incomplete;
        } else {
            const size_t filled = Info<size_t>(h, BUFFER_INFO_SIZE_FILLED);
            EXPECT_EQ(filled, payload);
            if (h == late) lateFilled = filled;
        }
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    EXPECT_LE(incomplete, 1);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(lateFilled, payload) << "the late buffer never carried a complete frame";
    EXPECT_EQ(Info<size_t>(late, BUFFER_INFO_SIZE), payload + c.extraBytes);

    StopAndClose(buffers);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnounceAnytime, ::testing::ValuesIn(cCases),
                         [](const ::testing::TestParamInfo<LateBufferCase>& info) { return info.param.name; });
