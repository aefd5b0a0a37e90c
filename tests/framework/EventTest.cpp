#include "ModuleFixture.h"

#include <GenTLProducerBase/EventFeatureDevEvent.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <future>
#include <set>
#include <sys/resource.h>
#include <thread>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// An event kind whose source is a wait object the test sets by hand and whose queue
// answers from a script.
class ScriptedEvent : public CDefaultEvent {
public:
    ScriptedEvent() : source(CreateWaitObject(0)) {}
    ~ScriptedEvent() override {
        DestroyInternal();
        CloseWaitObject(source);
    }
    GC_ERROR Init() { return Initialize(&source, 1); }
    GC_ERROR GetDataFromQueue(void* pBuffer, size_t* piSize) override {
        ++calls;
        if (pending == 0) return GC_ERR_NO_DATA;
        if (!pBuffer) {
            *piSize = 4;
            return GC_ERR_SUCCESS;
        }
        --pending;
        if (pending == 0) ResetWaitObject(source);
        *piSize = 4;
        return GC_ERR_SUCCESS;
    }
    void Push() {
        ++pending;
        SignalWaitObject(source);
    }
    GC_ERROR GetInfo(EVENT_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override { return GC_ERR_NOT_IMPLEMENTED; }
    GC_ERROR GetDataInfo(const void*, size_t, EVENT_DATA_INFO_CMD, INFO_DATATYPE*, void*, size_t*) override {
        return GC_ERR_NOT_IMPLEMENTED;
    }
    GC_ERROR Flush() override { return GC_ERR_SUCCESS; }

    WaitObject_t source;
    std::atomic<int> pending{0};
    std::atomic<int> calls{0};
};

GC_ERROR Get(CDefaultEvent& ev, uint64_t timeout) {
    uint32_t data = 0;
    size_t size = sizeof(data);
    return ev.GetData(&data, &size, timeout);
}

TEST(EventWait, KillBeforeWaitAbortsOnceAndWinsOverData) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    ev.Push();
    EXPECT_EQ(GC_ERR_SUCCESS, ev.Kill());
    EXPECT_EQ(GC_ERR_SUCCESS, ev.Kill());
    EXPECT_EQ(GC_ERR_ABORT, Get(ev, 0));
    EXPECT_EQ(GC_ERR_ABORT, Get(ev, 0)) << "each kill aborts one wait";
    EXPECT_EQ(GC_ERR_SUCCESS, Get(ev, 0)) << "then the pending data";
    EXPECT_EQ(1u, ev.GetNumFired());
    EXPECT_EQ(GC_ERR_TIMEOUT, Get(ev, 0));
}

TEST(EventWait, TimeoutZeroDoesNotBlock) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    const auto start = Clock::now();
    EXPECT_EQ(GC_ERR_TIMEOUT, Get(ev, 0));
    EXPECT_LT(MsSince(start), 2000);
}

TEST(EventWait, SignalWithoutDataWaitsAgainUntilTheDeadline) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    SignalWaitObject(ev.source);  // set, but the queue is empty: a flush took the data
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ResetWaitObject(ev.source);
        ev.Push();
    });
    EXPECT_EQ(GC_ERR_SUCCESS, Get(ev, 10000)) << "not GC_ERR_NO_DATA";
    feeder.join();
    SignalWaitObject(ev.source);
    EXPECT_EQ(GC_ERR_TIMEOUT, Get(ev, 30));
    ResetWaitObject(ev.source);
}

// CPU time of the calling thread, in milliseconds.
long ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return long(ts.tv_sec) * 1000 + long(ts.tv_nsec / 1000000);
}

// A source whose object stays set while its queue is empty must not make the wait spin:
// the waiting thread sleeps for the timeout, ends on a kill, and still takes data that
// arrives while the object never changed.
TEST(EventWait, ASourceSetWithoutDataDoesNotSpin) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    SignalWaitObject(ev.source);
    const long cpu = ThreadCpuMs();
    const auto start = Clock::now();
    EXPECT_EQ(GC_ERR_TIMEOUT, Get(ev, 600));
    const long wall = MsSince(start);
    const long used = ThreadCpuMs() - cpu;
    EXPECT_GE(wall, 590);
    EXPECT_LT(used, wall / 4) << "CPU " << used << " ms over a " << wall << " ms wait";
    EXPECT_LT(ev.calls.load(), 200) << "the empty source was asked again and again";
}

TEST(EventWait, AKillEndsAWaitOnASourceSetWithoutData) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    SignalWaitObject(ev.source);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ev.Kill();
    });
    const long cpu = ThreadCpuMs();
    const auto start = Clock::now();
    EXPECT_EQ(GC_ERR_ABORT, Get(ev, 0xFFFFFFFFull));
    const long wall = MsSince(start);
    const long used = ThreadCpuMs() - cpu;
    killer.join();
    EXPECT_LT(wall, 5000) << "the kill is seen while the source is set aside";
    EXPECT_LT(used, std::max(wall, 300L) / 4) << "CPU " << used << " ms over a " << wall << " ms wait";
}

TEST(EventWait, DataBehindASourceThatStayedSetIsDelivered) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    SignalWaitObject(ev.source);
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ev.pending = 1;  // the object was set all along
    });
    const auto start = Clock::now();
    EXPECT_EQ(GC_ERR_SUCCESS, Get(ev, 20000));
    EXPECT_LT(MsSince(start), 10000);
    feeder.join();
    EXPECT_EQ(1u, ev.GetNumFired());
}

// Timeouts of 2^31 ms and more are waits, not immediate time-outs nor endless ones.
TEST(EventWait, LongFiniteTimeoutsWaitForDataAndKill) {
    for (const uint64_t timeout : {0x80000000ull, 0x80000000ull + 777, 0xFFFFFFFEull}) {
        ScriptedEvent ev;
        ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
        std::thread feeder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ev.Push();
        });
        auto start = Clock::now();
        EXPECT_EQ(GC_ERR_SUCCESS, Get(ev, timeout)) << timeout;
        EXPECT_GE(MsSince(start), 40) << timeout;
        feeder.join();
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ev.Kill();
        });
        start = Clock::now();
        EXPECT_EQ(GC_ERR_ABORT, Get(ev, timeout)) << timeout;
        EXPECT_GE(MsSince(start), 40) << timeout;
        killer.join();
    }
}

TEST(EventWait, SizeQueryIsNotCounted) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    ev.Push();
    size_t size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, ev.GetData(nullptr, &size, 0));
    EXPECT_EQ(0u, ev.GetNumFired());
    EXPECT_EQ(GC_ERR_SUCCESS, Get(ev, 0));
    EXPECT_EQ(1u, ev.GetNumFired());
}

TEST(EventWait, KillWakesAWaitingThread) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    auto waiter = std::async(std::launch::async, [&] { return Get(ev, 0xFFFFFFFFull); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(GC_ERR_SUCCESS, ev.Kill());
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(GC_ERR_ABORT, waiter.get());
}

TEST(EventWait, SecondWaiterTimesOutOnAdmission) {
    ScriptedEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Init());
    auto first = std::async(std::launch::async, [&] { return Get(ev, 0xFFFFFFFFull); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    EXPECT_EQ(GC_ERR_TIMEOUT, Get(ev, 100));
    EXPECT_GE(MsSince(start), 90);
    ev.Kill();
    EXPECT_EQ(GC_ERR_ABORT, first.get());
}

TEST(EventWait, NoSourceMeansNoWait) {
    ScriptedEvent ev;
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, Get(ev, 0));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, ev.Kill());
    ScriptedEvent bare;
    ASSERT_EQ(GC_ERR_SUCCESS, bare.Initialize(nullptr, 0));
    EXPECT_EQ(GC_ERR_ERROR, Get(bare, 0)) << "initialised without wait objects";
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, bare.Kill());
    ScriptedEvent nullSource;
    WaitObject_t none = nullptr;
    EXPECT_EQ(GC_ERR_ERROR, nullSource.Initialize(&none, 1)) << "an event that could never wake";
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n - 3;  // ".", ".." and the directory's own descriptor
}

TEST(EventWait, NoPipeMeansRegistrationFails) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtimes need descriptors of their own for their checks.
    GTEST_SKIP() << "descriptor exhaustion is tested in the plain build";
#endif
    ScriptedEvent ev;
    ASSERT_NE(nullptr, ev.source);
    rlimit old;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old));
    // Leave room for nothing: the kill pipe cannot be created.
    rlimit tight = old;
    std::set<int> open;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') open.insert(atoi(e->d_name));
        closedir(d);
    }
    int lowestFree = 0;
    while (open.count(lowestFree)) ++lowestFree;
    tight.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    const GC_ERROR r = ev.Init();
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(GC_ERR_ERROR, r);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, Get(ev, 0));
}

TEST(EventWait, DestroyedEventClosesItsDescriptorsWithItsLastReference) {
    const int before = OpenDescriptors();
    {
        boost::shared_ptr<CNodemapDeliveredEvent> ev(new CNodemapDeliveredEvent(4));
        ASSERT_EQ(GC_ERR_SUCCESS, ev->Initialize());
        EXPECT_EQ(before + 6, OpenDescriptors()) << "queue pipe, kill pipe, duplicate";
        ev->Destroy();
        EXPECT_EQ(before + 6, OpenDescriptors()) << "a waiter may still poll them";
    }
    EXPECT_EQ(before, OpenDescriptors());
}

// Destroying an event while a thread waits in it: the waiter leaves with GC_ERR_ABORT and
// the destroying thread does not wait for it.
TEST(EventWait, DestroyWhileWaitingWakesTheWaiterAndDoesNotBlock) {
    boost::shared_ptr<CNodemapDeliveredEvent> ev(new CNodemapDeliveredEvent(4));
    ASSERT_EQ(GC_ERR_SUCCESS, ev->Initialize());
    boost::shared_ptr<CNodemapDeliveredEvent> waiterRef = ev;
    auto waiter = std::async(std::launch::async, [waiterRef]() mutable {
        const GC_ERROR r = Get(*waiterRef, 0xFFFFFFFFull);
        waiterRef.reset();
        return r;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    ev->Destroy();
    EXPECT_LT(MsSince(start), 900) << "no sleeping under the caller's locks";
    ev.reset();
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(GC_ERR_ABORT, waiter.get());
}

TEST(ModuleEvent, RecordsSizesAndData) {
    CNodemapDeliveredEvent ev(4);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Initialize());
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, ev.Initialize());
    const int32_t one = 1;
    ev.AddDataToQueue(1234, &one, 4);
    ev.AddDataToQueue(1234, &one, 4);
    uint8_t big[8] = {};
    ev.AddDataToQueue(7, big, 5);  // above the maximum payload: dropped
    INFO_DATATYPE type = 0;
    size_t value = 0, size = sizeof(value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetInfo(EVENT_NUM_IN_QUEUE, &type, &value, &size));
    EXPECT_EQ(INFO_DATATYPE_SIZET, type);
    EXPECT_EQ(2u, value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetInfo(EVENT_SIZE_MAX, &type, &value, &size));
    EXPECT_EQ(12u, value);
    uint8_t record[16];
    size = 11;
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, ev.GetData(record, &size, 0));
    EXPECT_EQ(11u, size);
    EXPECT_EQ(GC_ERR_SUCCESS, ev.GetData(nullptr, &size, 0));
    EXPECT_EQ(12u, size);
    size = sizeof(record);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetData(record, &size, 0));
    EXPECT_EQ(12u, size);
    const uint8_t expected[12] = {0x31, 0x9E, 0xF2, 0x84, 0xD2, 0x04, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, record, 12));
    uint64_t fired = 0;
    size = 8;
    ev.GetInfo(EVENT_NUM_FIRED, &type, &fired, &size);
    EXPECT_EQ(1u, fired) << "deliveries, not size queries";
    int32_t id = 0;
    size = 4;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetDataInfo(record, 12, EVENT_DATA_ID, &type, &id, &size));
    EXPECT_EQ(1234, id);
    uint8_t payload[8] = {};
    size = sizeof(payload);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetDataInfo(record, 12, EVENT_DATA_VALUE, &type, payload, &size));
    EXPECT_EQ(INFO_DATATYPE_BUFFER, type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(1, payload[0]);
    size = sizeof(payload);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetDataInfo(record, 10, EVENT_DATA_VALUE, &type, payload, &size));
    EXPECT_EQ(2u, size) << "never past the input";
    size = 4;
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, ev.GetDataInfo(record, 7, EVENT_DATA_ID, &type, &id, &size));
    record[0] = 0;
    EXPECT_EQ(GC_ERR_INVALID_BUFFER, ev.GetDataInfo(record, 12, EVENT_DATA_ID, &type, &id, &size));
    EXPECT_EQ(GC_ERR_SUCCESS, ev.Flush());
    EXPECT_EQ(GC_ERR_TIMEOUT, ev.GetData(record, &size, 0));
}

class TreeEventTest : public ModuleFixture {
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
    BUFFER_HANDLE QueueOne() {
        BUFFER_HANDLE h = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->AllocAndAnnounceBuffer(64, (void*)0xABC, &h));
        EXPECT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(h));
        return h;
    }
    EventPtrT RegisterNewBuffer() {
        EVENT_HANDLE h = nullptr;
        EXPECT_EQ(GC_ERR_SUCCESS, stream->Register(EVENT_NEW_BUFFER, &h));
        return HandleMapper::LookUpEvent(h);
    }

    boost::shared_ptr<fake::CFakeInterface> iface;
    boost::shared_ptr<fake::CFakeDevice> device;
    boost::shared_ptr<fake::CFakeStream> stream;
};

TEST_F(TreeEventTest, DeviceLostOnceThroughTheModuleEvent) {
    EVENT_HANDLE h = nullptr;
    ASSERT_EQ(GC_ERR_SUCCESS, device->Register(EVENT_MODULE, &h));
    EVENT_HANDLE again = nullptr;
    EXPECT_EQ(GC_ERR_RESOURCE_IN_USE, device->Register(EVENT_MODULE, &again));
    EventPtrT ev = HandleMapper::LookUpEvent(h);
    ASSERT_TRUE(ev);
    EXPECT_FALSE(device->ReportDeviceLost()) << "notification off";
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR,
            CDefaultDevice::EventNotificationValues_Once);
    Write32(*device, fake::FAKE_DEVICE_REG_LOSE_DEVICE, 1);
    Write32(*device, fake::FAKE_DEVICE_REG_LOSE_DEVICE, 1);
    uint8_t record[12];
    size_t size = sizeof(record);
    EXPECT_EQ(GC_ERR_SUCCESS, ev->GetData(record, &size, 1000));
    EXPECT_EQ(GC_ERR_TIMEOUT, ev->GetData(record, &size, 0)) << "once means one record";
    EXPECT_EQ(GC_ERR_SUCCESS, device->Unregister(EVENT_MODULE));
    EXPECT_FALSE(HandleMapper::LookUpEvent(h));
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, ev->GetData(record, &size, 0));
}

TEST_F(TreeEventTest, OnceSettingFiresExactlyOnceAcrossThreads) {
    Write32(*device, CDefaultDevice::DEVICE_REG_EVENT_NOTIFICATION_SELECTOR,
            CDefaultDevice::EventNotificationValues_Once);
    std::atomic<int> fired{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 100; ++k)
                if (device->CheckIfNeedToFireEventAndResetOnceSetting(0)) ++fired;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(1, fired.load());
}

TEST_F(TreeEventTest, NewBufferInfoAndDataInfo) {
    EventPtrT ev = RegisterNewBuffer();
    ASSERT_TRUE(ev);
    INFO_DATATYPE type = 0;
    size_t value = 0, size = sizeof(value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetInfo(EVENT_SIZE_MAX, &type, &value, &size));
    EXPECT_EQ(16u, value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetInfo(EVENT_INFO_DATA_SIZE_MAX, &type, &value, &size));
    EXPECT_EQ(8u, value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetInfo(EVENT_NUM_IN_QUEUE, &type, &value, &size));
    EXPECT_EQ(INFO_DATATYPE_SIZET, type);
    EXPECT_EQ(0u, value);
    int32_t kind = 0;
    size = 4;
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetInfo(EVENT_EVENT_TYPE, &type, &kind, &size));
    EXPECT_EQ(EVENT_NEW_BUFFER, kind);
    size = 8;
    type = 3;
    EXPECT_EQ(GC_ERR_NOT_IMPLEMENTED, ev->GetInfo(EVENT_INFO_CUSTOM_ID, &type, &value, &size));
    EXPECT_EQ(0, type);

    S_EVENT_NEW_BUFFER data = {(BUFFER_HANDLE)0x60, (void*)0xABC};
    void* out = nullptr;
    size = sizeof(out);
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetDataInfo(&data, 16, EVENT_DATA_VALUE, &type, &out, &size));
    EXPECT_EQ((void*)0xABC, out);
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, ev->GetDataInfo(&data, 12, EVENT_DATA_VALUE, &type, &out, &size))
        << "the user pointer lies beyond a 12-byte input";
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetDataInfo(&data, 8, EVENT_DATA_ID, &type, &out, &size));
    EXPECT_EQ((void*)0x60, out);
    EXPECT_EQ(GC_ERR_INVALID_PARAMETER, ev->GetDataInfo(&data, 7, EVENT_DATA_ID, &type, &out, &size));
    uint64_t numid = 0;
    size = 8;
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetDataInfo(&data, 8, EVENT_DATA_NUMID, &type, &numid, &size));
    EXPECT_EQ(0x60u, numid);
}

TEST_F(TreeEventTest, WaiterReceivesBufferCompletedByAnotherThread) {
    EventPtrT ev = RegisterNewBuffer();
    const BUFFER_HANDLE h = QueueOne();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    auto waiter = std::async(std::launch::async, [ev] {
        S_EVENT_NEW_BUFFER data = {nullptr, nullptr};
        size_t size = sizeof(data);
        const GC_ERROR r = ev->GetData(&data, &size, 0xFFFFFFFFull);
        return std::make_pair(r, data);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stream->CompleteBuffers(1);  // the engine's wait object wakes the waiter
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    const auto result = waiter.get();
    // The record is packed: copy its fields before comparing.
    const BUFFER_HANDLE delivered = result.second.BufferHandle;
    void* const user = result.second.pUserPointer;
    EXPECT_EQ(GC_ERR_SUCCESS, result.first);
    EXPECT_EQ(h, delivered);
    EXPECT_EQ((void*)0xABC, user);
    std::string why;
    EXPECT_TRUE(stream->QueuesConsistent(&why)) << why;
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

TEST_F(TreeEventTest, SmallBufferLeavesTheFrameQueued) {
    EventPtrT ev = RegisterNewBuffer();
    const BUFFER_HANDLE h = QueueOne();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    stream->CompleteBuffers(1);
    uint8_t small[8];
    size_t size = sizeof(small);
    EXPECT_EQ(GC_ERR_BUFFER_TOO_SMALL, ev->GetData(small, &size, 100));
    size = 0;
    EXPECT_EQ(GC_ERR_SUCCESS, ev->GetData(nullptr, &size, 100));
    EXPECT_EQ(16u, size);
    S_EVENT_NEW_BUFFER data;
    size = sizeof(data);
    ASSERT_EQ(GC_ERR_SUCCESS, ev->GetData(&data, &size, 100));
    EXPECT_EQ(h, data.BufferHandle) << "no delivered frame is lost";
    INFO_DATATYPE type;
    uint64_t fired = 0;
    size = 8;
    ev->GetInfo(EVENT_NUM_FIRED, &type, &fired, &size);
    EXPECT_EQ(1u, fired);
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

TEST_F(TreeEventTest, EventFlushDiscardsTheOutputQueue) {
    EventPtrT ev = RegisterNewBuffer();
    QueueOne();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    stream->CompleteBuffers(1);
    EXPECT_EQ(GC_ERR_SUCCESS, ev->Flush());
    S_EVENT_NEW_BUFFER data;
    size_t size = sizeof(data);
    EXPECT_EQ(GC_ERR_TIMEOUT, ev->GetData(&data, &size, 20));
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

struct DestroyCase {
    const char* name;
    int how;  // 0 unregister, 1 close the stream, 2 close the device, 3 destroy the system
};

class DestroyWhileWaitingTest : public TreeEventTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyWhileWaitingTest, WaiterLeavesWithAbort) {
    EventPtrT ev = RegisterNewBuffer();
    QueueOne();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    std::atomic<bool> entered{false};
    auto waiter = std::async(std::launch::async, [ev, &entered]() mutable {
        S_EVENT_NEW_BUFFER data;
        size_t size = sizeof(data);
        entered = true;
        const GC_ERROR r = ev->GetData(&data, &size, 0xFFFFFFFFull);
        ev.reset();
        return r;
    });
    while (!entered) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ev.reset();
    const auto start = Clock::now();
    switch (GetParam().how) {
        case 0:
            EXPECT_EQ(GC_ERR_SUCCESS, stream->Unregister(EVENT_NEW_BUFFER));
            break;
        case 1:
            EXPECT_EQ(GC_ERR_SUCCESS, device->DSClose("Stream0"));
            break;
        case 2:
            EXPECT_EQ(GC_ERR_SUCCESS, iface->DevClose("IF0-DEV0"));
            break;
        default:
            system->Destroy();
            break;
    }
    EXPECT_LT(MsSince(start), 900) << "the destroying thread does not wait for the waiter";
    ASSERT_EQ(std::future_status::ready, waiter.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(GC_ERR_ABORT, waiter.get());
    // The stream, once closed, may now be freed: the waiter held only the event.
    stream.reset();
    device.reset();
}

INSTANTIATE_TEST_SUITE_P(Ways, DestroyWhileWaitingTest,
                         ::testing::Values(DestroyCase{"Unregister", 0}, DestroyCase{"CloseStream", 1},
                                           DestroyCase{"CloseDevice", 2}, DestroyCase{"DestroySystem", 3}),
                         [](const ::testing::TestParamInfo<DestroyCase>& info) {
                             return std::string(info.param.name);
                         });

// Many threads deliver, kill and query one event at once.
TEST_F(TreeEventTest, ConcurrentDeliveryKillAndQueries) {
    EventPtrT ev = RegisterNewBuffer();
    for (int i = 0; i < 4; ++i) QueueOne();
    ASSERT_EQ(GC_ERR_SUCCESS, stream->StartAcquisition(ACQ_START_FLAGS_DEFAULT, ~uint64_t(0)));
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread engine([&] {
        while (!stop) {
            stream->CompleteBuffers(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> consumers;
    for (int c = 0; c < 3; ++c)
        consumers.emplace_back([&] {
            while (!stop) {
                S_EVENT_NEW_BUFFER data;
                size_t size = sizeof(data);
                const GC_ERROR r = ev->GetData(&data, &size, 50);
                if (r == GC_ERR_SUCCESS) {
                    ++delivered;
                    EXPECT_EQ(GC_ERR_SUCCESS, stream->QueueBuffer(data.BufferHandle));
                } else {
                    EXPECT_TRUE(r == GC_ERR_TIMEOUT || r == GC_ERR_ABORT) << r;
                }
                INFO_DATATYPE type;
                size_t n = 0, s = sizeof(n);
                ev->GetInfo(EVENT_NUM_IN_QUEUE, &type, &n, &s);
            }
        });
    std::thread killer([&] {
        while (!stop) {
            ev->Kill();
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    stop = true;
    engine.join();
    killer.join();
    for (auto& t : consumers) t.join();
    EXPECT_GT(delivered.load(), 0);
    std::string why;
    EXPECT_TRUE(stream->QueuesConsistent(&why)) << why;
    EXPECT_EQ(GC_ERR_SUCCESS, stream->StopAcquisition(ACQ_STOP_FLAGS_DEFAULT));
}

// A device event source as the transport supplies it.
class FakeCameraEvents : public ICameraEventStream {
public:
    GC_ERROR GetDeviceEvent(void* pBuffer, size_t* piSize) override {
        if (!pBuffer) {
            *piSize = sizeof(message);
            return GC_ERR_SUCCESS;
        }
        std::memcpy(pBuffer, message, sizeof(message));
        *piSize = sizeof(message);
        return GC_ERR_SUCCESS;
    }
    GC_ERROR FlushEvents() override { return GC_ERR_SUCCESS; }
    uint32_t GetEventNumInQueue() override { return 3; }
    uint32_t GetEventMaxSize(EVENT_INFO_CMD cmd) override { return cmd == EVENT_SIZE_MAX ? 576 : 568; }
    uint64_t GetEventData(EVENT_DATA_INFO_CMD cmd, const void* data, size_t) override {
        if (cmd == EVENT_DATA_NUMID) return 0x9001;
        if (cmd == EVENT_DATA_VALUE)
            return reinterpret_cast<uintptr_t>(static_cast<const uint8_t*>(data) + valueOffset);
        return valueCount;
    }
    uint8_t message[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    size_t valueOffset = 4;
    uint64_t valueCount = 4;
};

TEST(FeatureDevEvent, AnswersFromItsSourceWithinTheInput) {
    boost::shared_ptr<FakeCameraEvents> source(new FakeCameraEvents);
    WaitObject_t w = CreateWaitObject(1);
    CEventFeatureDevEvent ev;
    ASSERT_EQ(GC_ERR_SUCCESS, ev.Initialize(source, &w, 1));
    CloseWaitObject(w);  // the event keeps its own duplicate
    uint8_t msg[8];
    size_t size = sizeof(msg);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetData(msg, &size, 100));
    INFO_DATATYPE type;
    char id[32];
    size = sizeof(id);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetDataInfo(msg, 8, EVENT_DATA_ID, &type, id, &size));
    EXPECT_STREQ("9001", id);
    uint8_t value[16];
    size = sizeof(value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetDataInfo(msg, 8, EVENT_DATA_VALUE, &type, value, &size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(5, value[0]);
    source->valueCount = 100;
    size = sizeof(value);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetDataInfo(msg, 8, EVENT_DATA_VALUE, &type, value, &size));
    EXPECT_EQ(4u, size) << "clamped to the input";
    source->valueOffset = 64;
    EXPECT_EQ(GC_ERR_INVALID_BUFFER, ev.GetDataInfo(msg, 8, EVENT_DATA_VALUE, &type, value, &size));
    size_t n = 0;
    size = sizeof(n);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetInfo(EVENT_NUM_IN_QUEUE, &type, &n, &size));
    EXPECT_EQ(INFO_DATATYPE_SIZET, type);
    EXPECT_EQ(3u, n);
    ASSERT_EQ(GC_ERR_SUCCESS, ev.GetInfo(EVENT_SIZE_MAX, &type, &n, &size));
    EXPECT_EQ(576u, n);
    source.reset();  // the event holds its source weakly
    size = sizeof(n);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, ev.GetInfo(EVENT_NUM_IN_QUEUE, &type, &n, &size));
    size = sizeof(msg);
    EXPECT_EQ(GC_ERR_NOT_INITIALIZED, ev.GetData(msg, &size, 0));
}

}  // namespace
