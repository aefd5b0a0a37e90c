// The stream's timing registers written up to and past their maximum, through
// ProducerGigE.cti and its exported functions only, from a camera in the network test bed.
#include "BedStreamTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

// The stream's own registers (host byte order through the stream port).
struct TimingRegister {
    const char* name;
    uint64_t address;
    uint32_t initial;
};
const TimingRegister cTimingRegisters[] = {{"FrameRetention", 0xA40, 200}, {"PacketTimeout", 0xA44, 40}};
const uint32_t cMaximum = 2147483647;
// What a port access returns when it left its own code and text as the last error.
const GC_ERROR cDetailInLastError = GC_ERR_CUSTOM_ID - 1;

// What a consumer writes to both timing registers, once before the stream is prepared and
// once after; past the maximum the registers keep their values and the stream its times.
struct WriteCase {
    const char* name;
    std::vector<uint32_t> values;
    bool refused;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase cCases[] = {
    {"PastTheMaximum", {0xFFFFFFFFu, 2147483648u}, true},
    {"AtTheMaximum", {cMaximum}, false},
};

class LongTimeouts : public CBedStreamTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    // Writes every value of the case to both registers and checks what each write did.
    void WriteTimings(const WriteCase& c, const char* when) {
        SCOPED_TRACE(when);
        for (const TimingRegister& r : cTimingRegisters) {
            for (uint32_t value : c.values) {
                SCOPED_TRACE(std::string(r.name) + " := " + std::to_string(value));
                const uint32_t before = ReadStream(r.address);
                uint32_t v = value;
                size_t size = 4;
                const GC_ERROR rc = gentl.GCWritePort(hDS, r.address, &v, &size);
                if (!c.refused) {
                    EXPECT_EQ(rc, GC_ERR_SUCCESS) << gentl.LastErrorText();
                    EXPECT_EQ(ReadStream(r.address), value);
                    continue;
                }
                EXPECT_EQ(rc, cDetailInLastError);
                if (rc != GC_ERR_SUCCESS) {
                    EXPECT_EQ(gentl.LastErrorCode(), GC_ERR_INVALID_VALUE);
                    const std::string text = gentl.LastErrorText();
                    EXPECT_NE(text.find(r.name), std::string::npos) << text;
                    EXPECT_NE(text.find(std::to_string(cMaximum)), std::string::npos) << text;
                }
                EXPECT_EQ(ReadStream(r.address), before) << "the register did not keep its value";
            }
        }
    }
};

}  // namespace

// A consumer's "as long as it takes" in the frame retention and the packet timeout: a value
// the register takes holds the frames that long, one it cannot honour is refused with the
// reason and the times in force stay. On a clean link every frame arrives complete.
TEST_P(LongTimeouts, FramesArriveCompleteOnACleanLink) {
    const WriteCase& c = GetParam();
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    ASSERT_GT(width * height, 0u);
    for (const TimingRegister& r : cTimingRegisters) EXPECT_EQ(ReadStream(r.address), r.initial) << r.name;
    WriteTimings(c, "before the stream is prepared");
    std::vector<BUFFER_HANDLE> buffers(4, nullptr);
    for (BUFFER_HANDLE& h : buffers) {
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, width * height, nullptr, &h), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);  // the first one prepares the stream
    }
    WriteTimings(c, "prepared");
    if (c.refused) {
        for (const TimingRegister& r : cTimingRegisters) EXPECT_EQ(ReadStream(r.address), r.initial) << r.name;
    }
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    WriteCamera(regs.start, regs.startValue);

    const int frames = 40;
    int received = 0, complete = 0;
    for (; received < frames; ++received) {
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, 5000);
        ASSERT_EQ(rc, GC_ERR_SUCCESS) << "delivery stopped after " << received << " frames";
        const BUFFER_HANDLE h = data.BufferHandle;
        if (!gentl.BufferInfo<bool8_t>(hDS, h, BUFFER_INFO_IS_INCOMPLETE) &&
            gentl.BufferInfo<size_t>(hDS, h, BUFFER_INFO_SIZE_FILLED) == width * height)
            ++complete;
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    std::printf("%s: complete frames %d of %d\n", c.name, complete, received);
    EXPECT_EQ(complete, frames);

    StopAndClose(buffers);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongTimeouts, ::testing::ValuesIn(cCases),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });
