// Acquisition through ProducerGigE.cti and its exported functions only, from cameras in
// the network test bed: our emulator and Debian's independent aravis simulator.
#include "BedCameraRegisters.h"
#include "BedConsumerTest.h"
#include "GvspStreamer.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace GenTL;

namespace {

const uint32_t cMono8 = 0x01080001;
// The producer's own buffer information: the transport's status and text of the fill.
const BUFFER_INFO_CMD cInfoTransportCode = 1001;
const BUFFER_INFO_CMD cInfoTransportText = 1002;

std::string Env(const char* name) { return BedEnv(name); }

size_t CountEntries(const char* directory) {
    size_t n = 0;
    if (DIR* d = opendir(directory)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

class Acquisition : public CBedConsumerTest {
protected:
    void SetUp() override {
        CBedConsumerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 1000), GC_ERR_SUCCESS);
        size_t size = sizeof(deviceId);
        ASSERT_EQ(gentl.IFGetDeviceID(hIF, 0, deviceId, &size), GC_ERR_SUCCESS);
        regs = Env("NETBED_CAM0_KIND") == "fake" ? cAravisFake : cEmulator;
        // The monitoring process of the multicast test opens the camera read-only itself.
        if (Env("GIGE_STREAM_MONITOR") != "1") {
            ASSERT_TRUE(OpenDevice(DEVICE_ACCESS_CONTROL));
        }
    }
    uint32_t ReadCamera(uint64_t address) { return gentl.ReadBigEndian32(hPort, address); }
    void WriteCamera(uint64_t address, uint32_t value) { gentl.WriteBigEndian32(hPort, address, value); }
    bool OpenDevice(DEVICE_ACCESS_FLAGS flags) {
        return gentl.IFOpenDevice(hIF, deviceId, flags, &hDev) == GC_ERR_SUCCESS &&
               gentl.DevGetPort(hDev, &hPort) == GC_ERR_SUCCESS;
    }
    uint32_t ReadStream32(uint64_t address) {
        uint32_t v = 0;
        size_t size = 4;
        EXPECT_EQ(gentl.GCReadPort(hDS, address, &v, &size), GC_ERR_SUCCESS);
        return v;
    }
    std::string ReadStreamText(uint64_t address) {
        char text[21] = {0};
        size_t size = 20;
        EXPECT_EQ(gentl.GCReadPort(hDS, address, text, &size), GC_ERR_SUCCESS);
        return text;
    }
    void OpenStream() {
        char id[64] = {0};
        size_t size = sizeof(id);
        ASSERT_EQ(gentl.DevGetDataStreamID(hDev, 0, id, &size), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DevOpenDataStream(hDev, id, &hDS), GC_ERR_SUCCESS);
    }
    // Half of the buffers with the consumer's memory, half allocated by the producer.
    void AnnounceAndQueue(size_t count, size_t size) {
        memory.assign(count / 2, std::vector<uint8_t>(size, 0));
        for (size_t i = 0; i < count; ++i) {
            BUFFER_HANDLE h = nullptr;
            if (i < memory.size()) {
                ASSERT_EQ(gentl.DSAnnounceBuffer(hDS, memory[i].data(), size, nullptr, &h), GC_ERR_SUCCESS);
            } else {
                ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, size, nullptr, &h), GC_ERR_SUCCESS);
            }
            ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
            buffers.push_back(h);
        }
    }
    void Start() {
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
        WriteCamera(regs.start, regs.startValue);
    }
    // The camera stops first; the frames it sent before are collected (a careful consumer
    // does so), so that no datagram of this acquisition is still on its way at the next.
    void Stop() {
        WriteCamera(regs.stop, regs.stopValue);
        for (;;) {
            S_EVENT_NEW_BUFFER data = {};
            size_t size = sizeof(data);
            if (gentl.EventGetData(hEvent, &data, &size, 300) != GC_ERR_SUCCESS) break;
            EXPECT_EQ(gentl.DSQueueBuffer(hDS, data.BufferHandle), GC_ERR_SUCCESS);
        }
        EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    }
    BUFFER_HANDLE Next(uint64_t timeout_ms = 5000) {
        S_EVENT_NEW_BUFFER data = {};
        size_t size = sizeof(data);
        const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, timeout_ms);
        EXPECT_EQ(rc, GC_ERR_SUCCESS);
        return rc == GC_ERR_SUCCESS ? data.BufferHandle : nullptr;
    }
    template <class T>
    T Info(BUFFER_HANDLE h, BUFFER_INFO_CMD cmd, INFO_DATATYPE expectedType) {
        T value{};
        INFO_DATATYPE type = 0;
        size_t size = sizeof(value);
        EXPECT_EQ(gentl.DSGetBufferInfo(hDS, h, cmd, &type, &value, &size), GC_ERR_SUCCESS) << cmd;
        EXPECT_EQ(type, expectedType) << cmd;
        EXPECT_EQ(size, sizeof(value)) << cmd;
        return value;
    }
    size_t SizeInfo(BUFFER_HANDLE h, BUFFER_INFO_CMD cmd) { return Info<size_t>(h, cmd, INFO_DATATYPE_SIZET); }

    // Checks the buffer record of a complete Mono8 frame and returns its frame id.
    uint64_t CheckRecord(BUFFER_HANDLE h, size_t width, size_t height) {
        EXPECT_FALSE(Info<bool8_t>(h, BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8));
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_SIZE_FILLED), width * height);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_WIDTH), width);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_HEIGHT), height);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_XOFFSET), 0u);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_YOFFSET), 0u);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_XPADDING), 0u);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_YPADDING), 0u);
        EXPECT_EQ(SizeInfo(h, BUFFER_INFO_PAYLOADTYPE), size_t(PAYLOAD_TYPE_IMAGE));
        EXPECT_EQ(Info<uint64_t>(h, BUFFER_INFO_PIXELFORMAT, INFO_DATATYPE_UINT64), cMono8);
        EXPECT_EQ(Info<uint64_t>(h, BUFFER_INFO_PIXELFORMAT_NAMESPACE, INFO_DATATYPE_UINT64),
                  uint64_t(PIXELFORMAT_NAMESPACE_GEV));
        EXPECT_TRUE(Info<bool8_t>(h, BUFFER_INFO_IMAGEPRESENT, INFO_DATATYPE_BOOL8));
        EXPECT_TRUE(Info<bool8_t>(h, BUFFER_INFO_NEW_DATA, INFO_DATATYPE_BOOL8));
        const uint64_t ticks = Info<uint64_t>(h, BUFFER_INFO_TIMESTAMP, INFO_DATATYPE_UINT64);
        // Nanoseconds are the ticks scaled by the camera's frequency, or not available at all.
        uint64_t ns = 0;
        INFO_DATATYPE type = 0;
        size_t size = sizeof(ns);
        const GC_ERROR rc = gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_TIMESTAMP_NS, &type, &ns, &size);
        if (frequency != 0) {
            EXPECT_EQ(rc, GC_ERR_SUCCESS);
            EXPECT_EQ(ns, uint64_t((unsigned __int128)ticks * 1000000000u / frequency));
        } else {
            EXPECT_EQ(rc, GC_ERR_NOT_AVAILABLE);
        }
        // A single-part image: an error or one complete part, never success with no part.
        uint32_t parts = 0;
        const GC_ERROR partsRc = gentl.DSGetNumBufferParts(hDS, h, &parts);
        EXPECT_TRUE(partsRc != GC_ERR_SUCCESS || parts == 1) << partsRc << " " << parts;
        return Info<uint64_t>(h, BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64);
    }
    const uint8_t* Base(BUFFER_HANDLE h) {
        return static_cast<const uint8_t*>(Info<void*>(h, BUFFER_INFO_BASE, INFO_DATATYPE_PTR));
    }

    void ReadFrequency() {
        INFO_DATATYPE type = 0;
        size_t size = sizeof(frequency);
        if (gentl.DevGetInfo(hDev, DEVICE_INFO_TIMESTAMP_FREQUENCY, &type, &frequency, &size) != GC_ERR_SUCCESS)
            frequency = 0;
    }

    char deviceId[256] = {0};
    DEV_HANDLE hDev = nullptr;
    PORT_HANDLE hPort = nullptr;
    DS_HANDLE hDS = nullptr;
    EVENT_HANDLE hEvent = nullptr;
    CameraRegisters regs = cEmulator;
    uint64_t frequency = 0;
    std::vector<std::vector<uint8_t>> memory;
    std::vector<BUFFER_HANDLE> buffers;
};

}  // namespace

bool ExpectedPixels(const uint8_t* data, size_t width, size_t height, uint64_t id, bool fake) {
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const size_t offset = y * width + x;
            const uint8_t expected = fake ? uint8_t((x + y + id) % 255) : gevemu::GvspStreamer::PixelByte(id, offset);
            if (data[offset] != expected) return false;
        }
    return true;
}

// Bit-exact frames with their buffer information, delivered in order, over three
// start/stop cycles; closing leaves no descriptor or thread behind.
TEST_F(Acquisition, BitExactFramesInOrderOverThreeCyclesWithoutLeaks) {
    const size_t fdsBefore = CountEntries("/proc/self/fd");
    const size_t threadsBefore = CountEntries("/proc/self/task");
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    ASSERT_GT(width * height, 0u);
    ReadFrequency();
    OpenStream();
    AnnounceAndQueue(6, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    const bool fake = regs.start == cAravisFake.start;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        Start();
        uint64_t previous = 0;
        for (int frame = 0; frame < 12; ++frame) {
            const BUFFER_HANDLE h = Next();
            ASSERT_NE(h, nullptr);
            const uint64_t id = CheckRecord(h, width, height);
            if (frame > 0) {
                EXPECT_EQ(id, previous + 1) << "frames out of order or lost";
            }
            previous = id;
            const uint8_t* data = Base(h);
            size_t wrong = 0;
            for (size_t y = 0; y < height; ++y)
                for (size_t x = 0; x < width; ++x) {
                    const size_t offset = y * width + x;
                    // The aravis simulator draws a diagonal ramp moving with the frame id.
                    const uint8_t expected =
                        fake ? uint8_t((x + y + id) % 255) : gevemu::GvspStreamer::PixelByte(id, offset);
                    if (data[offset] != expected) ++wrong;
                }
            EXPECT_EQ(wrong, 0u) << "frame " << id;
            ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        }
        Stop();
        bool8_t grabbing = 1;
        INFO_DATATYPE type = 0;
        size_t size = 1;
        EXPECT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size), GC_ERR_SUCCESS);
        EXPECT_FALSE(grabbing);
        for (BUFFER_HANDLE h : buffers) ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.GCUnregisterEvent(hDS, EVENT_NEW_BUFFER), GC_ERR_SUCCESS);
    for (BUFFER_HANDLE h : buffers) EXPECT_EQ(gentl.DSRevokeBuffer(hDS, h, nullptr, nullptr), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(CountEntries("/proc/self/task"), threadsBefore);
}

// The first queue prepares the stream with the camera's packet size; a smaller size set
// through the camera before the start must not place payload at the old offsets.
TEST_F(Acquisition, PacketSizeChangedAfterQueueingStillGivesBitExactFrames) {
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    const bool fake = regs.start == cAravisFake.start;
    ReadFrequency();
    OpenStream();
    AnnounceAndQueue(4, width * height);
    const uint32_t scps = ReadCamera(0x0D04);
    WriteCamera(0x0D04, (scps & 0xFFFF0000u) | 576);
    ASSERT_EQ(ReadCamera(0x0D04) & 0xFFFF, 576u);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    Start();
    for (int frame = 0; frame < 6; ++frame) {
        const BUFFER_HANDLE h = Next();
        ASSERT_NE(h, nullptr);
        const uint64_t id = CheckRecord(h, width, height);
        const uint8_t* data = Base(h);
        size_t wrong = 0;
        for (size_t y = 0; y < height; ++y)
            for (size_t x = 0; x < width; ++x) {
                const size_t offset = y * width + x;
                const uint8_t expected =
                    fake ? uint8_t((x + y + id) % 255) : gevemu::GvspStreamer::PixelByte(id, offset);
                if (data[offset] != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0u) << "frame " << id;
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    Stop();
    WriteCamera(0x0D04, scps);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// Start with one frame, take it, queue its buffer again: the camera keeps sending, yet no
// second frame arrives without a new start; the stream reports grabbing until stopped.
TEST_F(Acquisition, NoSecondFrameAfterTheAutomaticStopWithoutANewStart) {
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    ReadFrequency();
    OpenStream();
    AnnounceAndQueue(1, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
    WriteCamera(regs.start, regs.startValue);
    BUFFER_HANDLE h = Next();
    ASSERT_NE(h, nullptr);
    const uint64_t first = CheckRecord(h, width, height);
    ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    S_EVENT_NEW_BUFFER data = {};
    size_t size = sizeof(data);
    EXPECT_EQ(gentl.EventGetData(hEvent, &data, &size, 1000), GC_ERR_TIMEOUT);
    bool8_t grabbing = 0;
    INFO_DATATYPE type = 0;
    size = 1;
    EXPECT_EQ(gentl.DSGetInfo(hDS, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size), GC_ERR_SUCCESS);
    EXPECT_TRUE(grabbing);
    // A new acquisition fills the waiting buffer with later frames. It joins the running
    // camera mid-stream, so its first frame may be cut.
    ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    bool complete = false;
    for (int frame = 0; frame < 5 && !complete; ++frame) {
        h = Next();
        ASSERT_NE(h, nullptr);
        complete = !Info<bool8_t>(h, BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8);
        if (complete) {
            EXPECT_GT(CheckRecord(h, width, height), first);
        }
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    EXPECT_TRUE(complete);
    WriteCamera(regs.stop, regs.stopValue);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// A consumer thread waits without limit while another one drives the acquisition and
// finally kills the wait.
TEST_F(Acquisition, WaiterWithoutLimitIsWokenByEventKill) {
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    OpenStream();
    AnnounceAndQueue(4, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    std::atomic<int> delivered{0};
    std::atomic<GC_ERROR> last{GC_ERR_SUCCESS};
    std::thread waiter([&] {
        for (;;) {
            S_EVENT_NEW_BUFFER data = {};
            size_t size = sizeof(data);
            const GC_ERROR rc = gentl.EventGetData(hEvent, &data, &size, GENTL_INFINITE);
            if (rc != GC_ERR_SUCCESS) {
                last = rc;
                return;
            }
            ++delivered;
            gentl.DSQueueBuffer(hDS, data.BufferHandle);
        }
    });
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    WriteCamera(regs.start, regs.startValue);
    for (int i = 0; i < 500 && delivered < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    WriteCamera(regs.stop, regs.stopValue);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.EventKill(hEvent), GC_ERR_SUCCESS);
    waiter.join();
    EXPECT_GE(delivered.load(), 5);
    EXPECT_EQ(last.load(), GC_ERR_ABORT);
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// The stream's own registers through its port: prepared flag, port in use, statistics.
TEST_F(Acquisition, StreamRegistersFollowTheAcquisition) {
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    OpenStream();
    auto read32 = [&](uint64_t address) {
        uint32_t v = 0;
        size_t size = 4;
        EXPECT_EQ(gentl.GCReadPort(hDS, address, &v, &size), GC_ERR_SUCCESS);
        return v;
    };
    EXPECT_EQ(read32(0xA8C), 0u);
    EXPECT_EQ(read32(0xA90), 2u);  // control access
    EXPECT_EQ(read32(0xA64), 1u);  // unicast
    AnnounceAndQueue(4, width * height);
    EXPECT_EQ(read32(0xA8C), 1u);  // the first queue prepared the stream
    EXPECT_NE(read32(0xA60), 0u);  // and the grabber's port is known
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    Start();
    for (int i = 0; i < 4; ++i) {
        const BUFFER_HANDLE h = Next();
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    uint64_t total = 0;
    size_t size = 8;
    ASSERT_EQ(gentl.GCReadPort(hDS, 0xA00, &total, &size), GC_ERR_SUCCESS);
    EXPECT_GE(total, 4u);
    uint32_t v = 0;
    size = 4;
    EXPECT_EQ(gentl.GCReadPort(hDS, 0x100000A8Cull, &v, &size), GC_ERR_INVALID_ADDRESS);
    Stop();
    EXPECT_EQ(read32(0xA8C), 0u);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// A controlling consumer streams to a multicast group; a second process opens the camera
// read-only and receives the same frames on the camera's own configuration, without
// touching the camera's stream channel.
TEST_F(Acquisition, ReadOnlyMonitorReceivesTheControllersMulticastStream) {
    if (Env("GIGE_STREAM_MONITOR") == "1") GTEST_SKIP() << "controller side";
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    OpenStream();
    uint32_t multicast = 2;
    size_t size = 4;
    ASSERT_EQ(gentl.GCWritePort(hDS, 0xA64, &multicast, &size), GC_ERR_SUCCESS);
    AnnounceAndQueue(4, width * height);  // opens the camera's channel to the group
    ASSERT_EQ(ReadCamera(0x0D18), 0xEF000001u);
    const uint32_t port = ReadCamera(0x0D00) & 0xFFFF;
    ASSERT_EQ(port, 49152u);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    Start();

    const pid_t monitor = fork();
    ASSERT_GE(monitor, 0);
    if (monitor == 0) {
        setenv("GIGE_STREAM_MONITOR", "1", 1);
        // A cross build runs under user-mode emulation, which cannot start a program of its
        // own architecture by itself: the bed names the emulator ("qemu-aarch64,-L,<root>").
        std::vector<std::string> args;
        std::stringstream emulator(Env("GENTL_CROSS_EMULATOR"));
        for (std::string arg; std::getline(emulator, arg, ',');)
            if (!arg.empty()) args.push_back(arg);
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        args.push_back(args.empty() || length <= 0 ? std::string("/proc/self/exe") : std::string(self, length));
        args.push_back("--gtest_filter=Acquisition.MonitorSide");
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    int controllerFrames = 0;
    for (;;) {
        S_EVENT_NEW_BUFFER data = {};
        size = sizeof(data);
        if (gentl.EventGetData(hEvent, &data, &size, 50) == GC_ERR_SUCCESS) {
            ++controllerFrames;
            EXPECT_EQ(gentl.DSQueueBuffer(hDS, data.BufferHandle), GC_ERR_SUCCESS);
        }
        if (waitpid(monitor, &status, WNOHANG) == monitor) break;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "monitor status " << status;
    // The monitor left the controller's channel as it was.
    EXPECT_EQ(ReadCamera(0x0D18), 0xEF000001u);
    EXPECT_EQ(ReadCamera(0x0D00) & 0xFFFF, port);
    EXPECT_GT(controllerFrames, 0);
    Stop();
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// The monitoring side of the test above, run in its own process.
TEST_F(Acquisition, MonitorSide) {
    if (Env("GIGE_STREAM_MONITOR") != "1") GTEST_SKIP() << "runs only as the monitor of the multicast test";
    ASSERT_TRUE(OpenDevice(DEVICE_ACCESS_READONLY));
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    ReadFrequency();
    OpenStream();
    EXPECT_EQ(ReadStream32(0xA90), 1u);  // monitor access
    EXPECT_EQ(ReadStream32(0xA64), 0u);  // the camera's own configuration
    EXPECT_EQ(ReadStreamText(0xA68), "239.0.0.1");
    EXPECT_EQ(ReadStream32(0xA7C), 49152u);
    AnnounceAndQueue(4, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE), GC_ERR_SUCCESS);
    const bool fake = regs.start == cAravisFake.start;
    int complete = 0;
    for (int frame = 0; frame < 30 && complete < 5; ++frame) {
        const BUFFER_HANDLE h = Next();
        ASSERT_NE(h, nullptr);
        bool8_t incomplete = 1;
        INFO_DATATYPE type = 0;
        size_t size = 1;
        ASSERT_EQ(gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size), GC_ERR_SUCCESS);
        // Joining the group mid-stream may cut the first frame.
        if (!incomplete) {
            const uint64_t id = CheckRecord(h, width, height);
            EXPECT_TRUE(ExpectedPixels(Base(h), width, height, id, fake)) << "frame " << id;
            ++complete;
        }
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
    }
    EXPECT_EQ(complete, 5);
    EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// Acquisitions from an emulator with a fault script (one per test bed, see CMakeLists.txt):
// the frame numbers below are those of the camera's first acquisition.
class Faults : public Acquisition {
protected:
    // Receives count frames from frame 1 on; returns the handle that carried each, in
    // delivery order. Frames come in order; with everyFrame none may be missing.
    std::vector<BUFFER_HANDLE> Receive(int count, size_t width, size_t height, bool everyFrame) {
        std::vector<BUFFER_HANDLE> order;
        uint64_t previous = 0;
        for (int frame = 0; frame < count; ++frame) {
            const BUFFER_HANDLE h = Next();
            if (!h) break;
            order.push_back(h);
            bool8_t incomplete = 1;
            INFO_DATATYPE type = 0;
            size_t size = 1;
            EXPECT_EQ(gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_IS_INCOMPLETE, &type, &incomplete, &size),
                      GC_ERR_SUCCESS);
            if (!incomplete) {
                const uint64_t id = CheckRecord(h, width, height);
                if (everyFrame) {
                    EXPECT_EQ(id, uint64_t(frame + 1)) << "frames out of order or lost";
                } else {
                    EXPECT_GT(id, previous) << "frames out of order";
                }
                previous = id;
                ids.push_back(id);
                EXPECT_TRUE(ExpectedPixels(Base(h), width, height, id, false)) << "frame " << id;
            }
            if (incomplete) {
                uint32_t code = 0;
                size = 4;
                EXPECT_EQ(gentl.DSGetBufferInfo(hDS, h, cInfoTransportCode, &type, &code, &size), GC_ERR_SUCCESS);
                EXPECT_EQ(code, 0xE1000014u);
                size = 0;
                EXPECT_EQ(gentl.DSGetBufferInfo(hDS, h, cInfoTransportText, &type, nullptr, &size), GC_ERR_SUCCESS);
                EXPECT_GT(size, 1u);
                // What did arrive of the frame is reported.
                Partial partial;
                partial.frameIdRc = gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_FRAMEID, &type, &partial.frameId,
                                                          &(size = sizeof(uint64_t)));
                partial.timestampRc = gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_TIMESTAMP, &type, &partial.timestamp,
                                                            &(size = sizeof(uint64_t)));
                partial.widthRc =
                    gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_WIDTH, &type, &partial.width, &(size = sizeof(size_t)));
                partial.heightRc =
                    gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_HEIGHT, &type, &partial.height, &(size = sizeof(size_t)));
                partial.filledRc = gentl.DSGetBufferInfo(hDS, h, BUFFER_INFO_SIZE_FILLED, &type, &partial.filled,
                                                         &(size = sizeof(size_t)));
                partials.push_back(partial);
            }
            if (incomplete) ids.push_back(0);
            incompleteByFrame.push_back(incomplete != 0);
            EXPECT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        }
        return order;
    }
    uint64_t Statistic(uint64_t address) {
        uint64_t v = 0;
        size_t size = 8;
        EXPECT_EQ(gentl.GCReadPort(hDS, address, &v, &size), GC_ERR_SUCCESS);
        return v;
    }
    struct Partial {
        GC_ERROR frameIdRc, timestampRc, widthRc, heightRc, filledRc;
        uint64_t frameId = 0, timestamp = 0;
        size_t width = 0, height = 0, filled = 0;
    };
    std::vector<bool> incompleteByFrame;
    std::vector<uint64_t> ids;      // 0 for an incomplete frame
    std::vector<Partial> partials;  // what the incomplete frames reported, in delivery order
};

// Frame 3 carries a short payload packet: it arrives incomplete with the transport's code
// and text; its buffer, filled again, answers no error.
TEST_F(Faults, ShortPacketMakesOneIncompleteFrame) {
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    ReadFrequency();
    OpenStream();
    // Enough buffers for the frames that follow while the broken one waits out its time.
    AnnounceAndQueue(16, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    Start();
    // Frames 1 and 2, the broken frame 3, then later frames; how many of those the transport
    // keeps while it waits for frame 3 depends on its timing, not on this stream.
    const std::vector<BUFFER_HANDLE> order = Receive(20, width, height, false);
    ASSERT_EQ(order.size(), 20u);
    for (size_t i = 0; i < incompleteByFrame.size(); ++i) EXPECT_EQ(incompleteByFrame[i], i == 2) << "frame " << i + 1;
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 2u);
    EXPECT_GE(ids[3], 4u);
    // Frame 3 reports its id, the leader's time stamp and geometry, and the bytes that
    // arrived: all but the half of one packet that the camera cut off.
    ASSERT_EQ(partials.size(), 1u);
    const Partial& p = partials[0];
    EXPECT_EQ(p.frameIdRc, GC_ERR_SUCCESS);
    EXPECT_EQ(p.frameId, 3u);
    EXPECT_EQ(p.timestampRc, GC_ERR_SUCCESS);
    EXPECT_EQ(p.widthRc, GC_ERR_SUCCESS);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.heightRc, GC_ERR_SUCCESS);
    EXPECT_EQ(p.height, height);
    EXPECT_EQ(p.filledRc, GC_ERR_SUCCESS);
    const size_t packetSize = ReadCamera(0x0D04) & 0xFFFF;
    EXPECT_LT(p.filled, width * height);
    EXPECT_GT(p.filled + packetSize, width * height);
    // The buffer of frame 3 came round again with frame 19.
    ASSERT_EQ(order[18], order[2]);
    uint32_t code = 1;
    INFO_DATATYPE type = 0;
    size_t size = 4;
    EXPECT_EQ(gentl.DSGetBufferInfo(hDS, order[18], cInfoTransportCode, &type, &code, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(code, 0u);
    EXPECT_GE(Statistic(0xA08), 1u);  // failed buffers
    Stop();
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// Frame 3 loses three payload packets on the way; resend requests bring them back.
TEST_F(Faults, LostPacketsComeBackThroughResends) {
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    ReadFrequency();
    OpenStream();
    AnnounceAndQueue(4, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    Start();
    ASSERT_EQ(Receive(6, width, height, true).size(), 6u);
    for (size_t i = 0; i < incompleteByFrame.size(); ++i) EXPECT_FALSE(incompleteByFrame[i]) << "frame " << i + 1;
    EXPECT_GE(Statistic(0xA28), 1u);  // resend requests
    EXPECT_GE(Statistic(0xA30), 3u);  // packets asked for
    Stop();
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// Packets longer than 16 KiB over links of a 65535-byte MTU, so each is one unfragmented
// frame on the wire: the camera swaps two payload packets of frame 3, and every frame
// still arrives complete and bit-exact.
TEST_F(Faults, PacketsLongerThan16KiBArriveBitExactOverALinkOfTheLargestMtu) {
    ASSERT_EQ(Env("NETBED_MTU"), "65535") << "the bed needs --mtu 65535";
    const size_t width = ReadCamera(regs.width), height = ReadCamera(regs.height);
    const uint32_t scps = ReadCamera(0x0D04);
    WriteCamera(0x0D04, (scps & 0xFFFF0000u) | 20036);
    ReadFrequency();
    OpenStream();
    AnnounceAndQueue(4, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    Start();
    EXPECT_EQ(ReadCamera(0x0D04) & 0xFFFF, 20036u) << "the stream did not keep the packet size";
    ASSERT_EQ(Receive(6, width, height, true).size(), 6u);
    for (size_t i = 0; i < incompleteByFrame.size(); ++i) EXPECT_FALSE(incompleteByFrame[i]) << "frame " << i + 1;
    Stop();
    WriteCamera(0x0D04, scps);
    EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
}

// A free-running camera: started once, it streams whether or not an acquisition runs.
class FreeRunning : public Acquisition {
protected:
    void SetUp() override {
        Acquisition::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        width = ReadCamera(regs.width);
        height = ReadCamera(regs.height);
        ASSERT_GT(width * height, 0u);
        // The aravis simulator gives its frame period in microseconds; the emulator's
        // bed runs at 100 frames per second.
        const uint32_t periodUs = regs.start == cAravisFake.start ? ReadCamera(cAravisFramePeriod) : 10000;
        periodMs = periodUs >= 1000 && periodUs <= 1000000 ? periodUs / 1000 : 40;
        ReadFrequency();
        OpenStream();
    }
    void TearDown() override {
        if (hDS) {
            WriteCamera(regs.stop, regs.stopValue);
            bool8_t grabbing = 0;
            INFO_DATATYPE type = 0;
            size_t size = 1;
            if (gentl.DSGetInfo(hDS, STREAM_INFO_IS_GRABBING, &type, &grabbing, &size) == GC_ERR_SUCCESS && grabbing) {
                EXPECT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
            }
            EXPECT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
            EXPECT_EQ(gentl.DSClose(hDS), GC_ERR_SUCCESS);
        }
        Acquisition::TearDown();
    }
    void StartCamera() {
        WriteCamera(regs.start, regs.startValue);
        Wait(5);
    }
    void Wait(uint32_t periods) { std::this_thread::sleep_for(std::chrono::milliseconds(periods * periodMs)); }
    // Delivered buffers: those waiting now, then any that comes within the wait.
    std::vector<BUFFER_HANDLE> Drain(uint64_t waitMs) {
        std::vector<BUFFER_HANDLE> out;
        for (;;) {
            S_EVENT_NEW_BUFFER data = {};
            size_t size = sizeof(data);
            if (gentl.EventGetData(hEvent, &data, &size, waitMs) != GC_ERR_SUCCESS) return out;
            out.push_back(data.BufferHandle);
        }
    }
    size_t StreamCount(STREAM_INFO_CMD cmd) { return gentl.StreamCount(hDS, cmd); }
    // Frame ids move forward; 16-bit ids skip 0 when they wrap.
    static uint64_t Distance(uint64_t from, uint64_t to) { return to > from ? to - from : to + 0xFFFF - from; }
    // The simulator's time stamps count wall-clock nanoseconds.
    static int64_t RealtimeMs() {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

    static constexpr uint64_t cAravisFramePeriod = 0x138;
    size_t width = 0, height = 0;
    uint32_t periodMs = 40;
};

// Thirty short acquisitions of one frame each from a camera that never stops: each round
// delivers exactly one frame that the camera sent after the round's start, and nothing
// between the rounds. Debian's simulator stamps each frame with the wall clock (ns) about
// one period before it sends it, so a frame sent after the start carries a stamp at most a
// few periods older than the start, while one kept from before the start is as old as
// the wait between the rounds (15 periods). The frame ids alone would mislead on a loaded
// machine, where the simulator falls behind its rate; frames it sent while starved may
// also lose packets (it answers no resend), so an incomplete frame is allowed, identified.
TEST_F(FreeRunning, EveryRoundDeliversOneFrameSentAfterItsStart) {
    AnnounceAndQueue(4, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    StartCamera();
    const int rounds = 30;
    const int64_t staleMs = 6 * int64_t(periodMs);
    int staleRounds = 0, extraRounds = 0, closeIds = 0, incomplete = 0;
    uint64_t previous = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const int64_t startMs = RealtimeMs();
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
        const BUFFER_HANDLE h = Next();
        ASSERT_NE(h, nullptr);
        const uint64_t id = Info<uint64_t>(h, BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64);
        if (Info<bool8_t>(h, BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8)) {
            ++incomplete;
            EXPECT_LT(SizeInfo(h, BUFFER_INFO_SIZE_FILLED), width * height) << "frame " << id;
        } else {
            CheckRecord(h, width, height);
            EXPECT_TRUE(ExpectedPixels(Base(h), width, height, id, true)) << "frame " << id;
        }
        const int64_t stampMs = int64_t(Info<uint64_t>(h, BUFFER_INFO_TIMESTAMP_NS, INFO_DATATYPE_UINT64) / 1000000u);
        if (stampMs < startMs - staleMs) {
            ++staleRounds;
            ADD_FAILURE() << "frame " << id << " was stamped " << startMs - stampMs << " ms before the start";
        }
        if (round > 0 && Distance(previous, id) < 10) ++closeIds;
        previous = id;
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        Wait(15);
        const std::vector<BUFFER_HANDLE> extra = Drain(0);
        if (!extra.empty()) ++extraRounds;
        for (BUFFER_HANDLE b : extra) ASSERT_EQ(gentl.DSQueueBuffer(hDS, b), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        EXPECT_EQ(StreamCount(STREAM_INFO_NUM_AWAIT_DELIVERY), 0u);
    }
    std::printf(
        "rounds with a frame from before their start: %d/%d, with a second buffer: %d/%d; "
        "frame ids less than 10 past the previous round's: %d, incomplete: %d\n",
        staleRounds, rounds, extraRounds, rounds, closeIds, incomplete);
    EXPECT_EQ(staleRounds, 0);
    EXPECT_EQ(extraRounds, 0);
}

// A consumer that stops without collecting: the two buffers an acquisition filled wait
// on the output queue when it stops. They are the consumer's, not frames of the next
// acquisition: a start for one frame delivers them and then exactly one frame of its own,
// which the camera sent after that start (judged by its time stamp as above, and its id
// is past theirs).
TEST_F(FreeRunning, LeftOversOfAStoppedAcquisitionDoNotCountTowardTheNextStart) {
    std::vector<BUFFER_HANDLE> h(4, nullptr);
    for (BUFFER_HANDLE& b : h)
        ASSERT_EQ(gentl.DSAllocAndAnnounceBuffer(hDS, width * height, nullptr, &b), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    // The first queue opens the camera's stream channel, which Debian's simulator needs
    // before its AcquisitionStart to send anything.
    ASSERT_EQ(gentl.DSQueueBuffer(hDS, h[0]), GC_ERR_SUCCESS);
    ASSERT_EQ(gentl.DSQueueBuffer(hDS, h[1]), GC_ERR_SUCCESS);
    StartCamera();
    const int rounds = 4;
    const int64_t staleMs = 6 * int64_t(periodMs);
    int withoutNewFrame = 0, withMoreFrames = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // The first round's two are queued already.
        gentl.FillAndStop(hDS, round > 0 ? std::vector<BUFFER_HANDLE>{h[0], h[1]} : std::vector<BUFFER_HANDLE>{}, 2);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(StreamCount(STREAM_INFO_NUM_AWAIT_DELIVERY), 2u);
        const uint64_t leftOverId = Info<uint64_t>(h[1], BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h[2]), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSQueueBuffer(hDS, h[3]), GC_ERR_SUCCESS);
        const int64_t startMs = RealtimeMs();
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, 1), GC_ERR_SUCCESS);
        // Everything that comes: up to 5 s for the first three (a slow machine), then
        // until 1.5 s pass without one.
        const std::vector<BUFFER_HANDLE> delivered = gentl.TakeUntilQuiet(hEvent, 3, 5000, 1500);
        ASSERT_GE(delivered.size(), 2u);
        EXPECT_EQ(delivered[0], h[0]);
        EXPECT_EQ(delivered[1], h[1]);
        const size_t fresh = delivered.size() - 2;
        if (fresh == 0) ++withoutNewFrame;
        if (fresh > 1) ++withMoreFrames;
        if (fresh > 0) {
            const BUFFER_HANDLE n = delivered[2];
            EXPECT_EQ(n, h[2]);
            EXPECT_TRUE(Info<bool8_t>(n, BUFFER_INFO_NEW_DATA, INFO_DATATYPE_BOOL8));
            const uint64_t id = Info<uint64_t>(n, BUFFER_INFO_FRAMEID, INFO_DATATYPE_UINT64);
            EXPECT_LT(Distance(leftOverId, id), 0x8000u) << "frame " << id << " is not past " << leftOverId;
            const int64_t stampMs =
                int64_t(Info<uint64_t>(n, BUFFER_INFO_TIMESTAMP_NS, INFO_DATATYPE_UINT64) / 1000000u);
            EXPECT_GE(stampMs, startMs - staleMs)
                << "frame " << id << " stamped " << startMs - stampMs << " ms before the start";
            if (!Info<bool8_t>(n, BUFFER_INFO_IS_INCOMPLETE, INFO_DATATYPE_BOOL8)) {
                CheckRecord(n, width, height);
                EXPECT_TRUE(ExpectedPixels(Base(n), width, height, id, true)) << "frame " << id;
            }
        }
        EXPECT_TRUE(gentl.StreamIsGrabbing(hDS)) << "grabbing until stopped";
        EXPECT_EQ(StreamCount(STREAM_INFO_NUM_QUEUED), 4 - delivered.size());
        ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
        ASSERT_EQ(gentl.DSFlushQueue(hDS, ACQ_QUEUE_ALL_DISCARD), GC_ERR_SUCCESS);
    }
    std::printf("rounds without a new frame after the left-overs: %d/%d, with more than one: %d/%d\n", withoutNewFrame,
                rounds, withMoreFrames, rounds);
    EXPECT_EQ(withoutNewFrame, 0);
    EXPECT_EQ(withMoreFrames, 0);
}

// DSStartAcquisition with a count: exactly that many filled buffers come out, whether
// the consumer collects them later or waits already; the others stay on the input side.
struct CountCase {
    const char* name;
    uint64_t count;
    bool consumerWaits;
};

class FreeRunningCount : public FreeRunning, public ::testing::WithParamInterface<CountCase> {};

TEST_P(FreeRunningCount, ExactlyTheFramesAskedForAreDelivered) {
    const CountCase c = GetParam();
    AnnounceAndQueue(8, width * height);
    ASSERT_EQ(gentl.GCRegisterEvent(hDS, EVENT_NEW_BUFFER, &hEvent), GC_ERR_SUCCESS);
    StartCamera();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<BUFFER_HANDLE> delivered;
        std::thread waiter;
        if (c.consumerWaits) waiter = std::thread([&] { delivered = Drain(2000); });
        if (c.consumerWaits) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(gentl.DSStartAcquisition(hDS, ACQ_START_FLAGS_DEFAULT, c.count), GC_ERR_SUCCESS);
        if (c.consumerWaits) {
            waiter.join();
        } else {
            // Long enough for the camera to send more frames than there are buffers.
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + 10 * periodMs));
            EXPECT_EQ(StreamCount(STREAM_INFO_NUM_AWAIT_DELIVERY), c.count);
            delivered = Drain(4 * periodMs);
        }
        EXPECT_EQ(delivered.size(), c.count);
        EXPECT_EQ(StreamCount(STREAM_INFO_NUM_QUEUED), 8 - delivered.size());
        for (BUFFER_HANDLE h : delivered) {
            CheckRecord(h, width, height);
            ASSERT_EQ(gentl.DSQueueBuffer(hDS, h), GC_ERR_SUCCESS);
        }
        ASSERT_EQ(gentl.DSStopAcquisition(hDS, ACQ_STOP_FLAGS_DEFAULT), GC_ERR_SUCCESS);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, FreeRunningCount,
                         ::testing::Values(CountCase{"TwoCollectedLater", 2, false},
                                           CountCase{"OneWithTheConsumerWaiting", 1, true}),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });
