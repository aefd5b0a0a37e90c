// The handle table: encoding, kinds and lookups, removal, the end of the handle range,
// destructors that re-enter the table and concurrent adds.
#include "MockModules.h"

#include <GenTLProducerBase/HandleMapper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using ::testing::NiceMock;
using namespace HandleMapper;

namespace {
void* H(uintptr_t v) { return reinterpret_cast<void*>(v); }
uintptr_t V(void* h) { return reinterpret_cast<uintptr_t>(h); }
}  // namespace

class HandleTable : public ::testing::Test {
protected:
    void TearDown() override { HandleMapper::Destroy(); }
};

TEST_F(HandleTable, KindsAndLookups) {
    boost::shared_ptr<NiceMock<MockDevice>> device(new NiceMock<MockDevice>);
    boost::shared_ptr<NiceMock<MockPort>> port(new NiceMock<MockPort>);
    boost::shared_ptr<NiceMock<MockEvent>> event(new NiceMock<MockEvent>);
    const GenTLHandle_t hDev = AddDevice(device);
    const GenTLHandle_t hPort = AddPort(port);
    const GenTLHandle_t hEvent = AddEvent(event);
    EXPECT_EQ(V(hDev) & 15u, 0u);
    EXPECT_EQ(V(hPort) & 15u, 1u);
    EXPECT_EQ(V(hEvent) & 15u, 3u);
    EXPECT_EQ(V(hPort), V(hDev) + 16 + 1) << "one sequence shared by every kind";

    EXPECT_EQ(LookUpDevice(hDev).get(), device.get());
    EXPECT_FALSE(LookUpInterface(hDev)) << "a device is not an interface";
    EXPECT_FALSE(LookUpStream(hDev));
    EXPECT_EQ(LookUpPort(hDev).get(), static_cast<IPort*>(device.get())) << "a module is its own port";
    EXPECT_EQ(LookUpEventSource(hDev).get(), static_cast<IEventSource*>(device.get()));
    EXPECT_EQ(LookUpPort(hPort).get(), port.get());
    EXPECT_FALSE(Instance()->LookUpModule(hPort));
    EXPECT_FALSE(LookUpEventSource(hEvent));
    EXPECT_EQ(LookUpEvent(hEvent).get(), static_cast<IEvent*>(event.get()));
    EXPECT_FALSE(LookUpEvent(hPort));
    EXPECT_EQ(Instance()->GetHandleCount(), 3u);

    for (uintptr_t kind : {4u, 5u, 6u, 7u, 8u, 15u}) {
        const GenTLHandle_t h = H((V(hDev) & ~uintptr_t(15)) | kind);
        EXPECT_FALSE(Instance()->LookUpModule(h)) << kind;
        EXPECT_FALSE(LookUpPort(h)) << kind;
        EXPECT_FALSE(LookUpEventSource(h)) << kind;
        EXPECT_FALSE(LookUpEvent(h)) << kind;
        EXPECT_FALSE(Instance()->Remove(h)) << kind;
    }
    EXPECT_TRUE(RemovePort(hPort));
    EXPECT_FALSE(RemovePort(hPort));
    EXPECT_FALSE(LookUpPort(hPort));
    EXPECT_EQ(Instance()->GetHandleCount(), 2u);
}

TEST_F(HandleTable, BufferHandlesEncodeTheIndex) {
    EXPECT_EQ(V(MakeSpecialStreamBufferHandle(5)), (5u << 4) + 6u);
    EXPECT_TRUE(IsSpecialStreamBufferHandle(MakeSpecialStreamBufferHandle(0)));
    EXPECT_EQ(IndexFromSpecialStreamBufferHandle(H((5u << 4) + 6u)), 5u);
    EXPECT_EQ(IndexFromSpecialStreamBufferHandle(H(0x20)), ~size_t(0));
    EXPECT_FALSE(Instance()->LookUpModule(MakeSpecialStreamBufferHandle(1)));
    EXPECT_FALSE(RemoveStreamBuffer(MakeSpecialStreamBufferHandle(1)));
}

TEST_F(HandleTable, RunningOutOfHandlesIsARuntimeErrorNotAnOverflow) {
    const uint64_t last = static_cast<uint64_t>(INT64_MAX) >> 4;
    detail::CHandleMapper::SetNextHandleBase(last);
    boost::shared_ptr<NiceMock<MockDevice>> device(new NiceMock<MockDevice>);
    const GenTLHandle_t h = AddDevice(device);
    EXPECT_EQ(V(h), static_cast<uintptr_t>(last << 4));
    EXPECT_EQ(LookUpDevice(h).get(), device.get());
    try {
        AddDevice(device);
        FAIL() << "expected the out-of-handles error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Internal error. Out of handles.");
    }
    EXPECT_THROW(MakeSpecialStreamBufferHandle(static_cast<size_t>(last) + 1), std::runtime_error);
    EXPECT_EQ(Instance()->GetHandleCount(), 1u) << "the failed add entered nothing";
}

namespace {
// A module whose destructor uses the table again, as a parent removing its children does.
class ReenteringDevice : public NiceMock<MockDevice> {
public:
    ReenteringDevice(GenTLHandle_t child, bool fromOtherThread) : m_child(child), m_otherThread(fromOtherThread) {}
    ~ReenteringDevice() override {
        removedChild = RemoveInterface(m_child);
        if (!m_otherThread) return;
        // Another thread needing the table while this destructor runs: it must not be
        // blocked by a table lock held across the destruction.
        std::promise<void> done;
        std::future<void> f = done.get_future();
        std::thread([&done] {
            Instance()->GetHandleCount();
            done.set_value();
        }).detach();
        otherThreadGotIn = f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    GenTLHandle_t m_child;
    bool m_otherThread;
    static bool removedChild;
    static bool otherThreadGotIn;
};
bool ReenteringDevice::removedChild = false;
bool ReenteringDevice::otherThreadGotIn = false;
}  // namespace

TEST_F(HandleTable, DestructorsRunOutsideTheTableLockAndMayReenterIt) {
    boost::shared_ptr<NiceMock<MockInterface>> child(new NiceMock<MockInterface>);
    const GenTLHandle_t hChild = AddInterface(child);
    const GenTLHandle_t hParent = AddDevice(DevicePtrT(new ReenteringDevice(hChild, true)));
    EXPECT_TRUE(RemoveDevice(hParent));
    EXPECT_TRUE(ReenteringDevice::removedChild);
    EXPECT_TRUE(ReenteringDevice::otherThreadGotIn);
    EXPECT_EQ(Instance()->GetHandleCount(), 0u);
}

TEST_F(HandleTable, DestroyReleasesEverythingAndHandlesAreNeverReused) {
    boost::shared_ptr<NiceMock<MockInterface>> child(new NiceMock<MockInterface>);
    const GenTLHandle_t hChild = AddInterface(child);
    // Destroy runs when no other thread uses the library; its destructors may re-enter the
    // table on this thread.
    const GenTLHandle_t hParent = AddDevice(DevicePtrT(new ReenteringDevice(hChild, false)));
    ReenteringDevice::removedChild = false;
    HandleMapper::Destroy();
    EXPECT_FALSE(ReenteringDevice::removedChild) << "the child went first, in module order";
    EXPECT_EQ(child.use_count(), 1);
    EXPECT_FALSE(LookUpDevice(hParent)) << "a new table knows none of the old handles";
    const GenTLHandle_t next = AddInterface(child);
    EXPECT_GT(V(next), V(hParent));
}

TEST(HandleTableThreads, ConcurrentAddsGetUniqueHandles) {
    const int kThreads = 8;
    const int kPerThread = 500;
    boost::shared_ptr<NiceMock<MockPort>> port(new NiceMock<MockPort>);
    std::vector<std::vector<uintptr_t>> seen(kThreads);
    std::atomic<bool> go(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kPerThread; ++i) {
                const GenTLHandle_t h = AddPort(port);
                seen[t].push_back(V(h));
                if (i % 3 == 0) RemovePort(h);
                LookUpPort(h);
            }
        });
    }
    go.store(true);
    for (std::thread& t : threads) t.join();
    std::set<uintptr_t> all;
    for (const auto& v : seen) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
    HandleMapper::Destroy();
    EXPECT_EQ(port.use_count(), 1);
}
