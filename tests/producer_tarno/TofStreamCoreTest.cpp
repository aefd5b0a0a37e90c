// The consumer side of the ToF stream and its grab thread, over a fake camera side and a
// fake frame processor: buffers are taken under the lock, flush and removal wait for a
// fill in progress, unfillable buffers are handed back marked, and stopping never hangs.
#include "TofBufferQueues.h"
#include "TofGrabLoop.h"

#include "gxapi/GxTypes.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using ProducerHost::CTofBufferQueues;
using ProducerHost::CTofGrabLoop;

namespace {

const size_t cFrameBytes = 64;

// A raw frame source: frames pushed by the test, optionally handed out again and again.
class FakeRawSource : public CTofGrabLoop::IRawSource {
public:
    FakeRawSource() : m_available(CreateWaitObject(0)) {}
    ~FakeRawSource() override { CloseWaitObject(m_available); }

    void Push(CStreamBufferGEV* raw) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready.push_back(raw);
        if (!WaitObjectIsSignalled(m_available)) SignalWaitObject(m_available);
    }
    GC_ERROR WaitRawFrame(CStreamBufferGEV*& raw, uint32_t timeoutMs, WaitObject_t stop) override {
        raw = nullptr;
        WaitObject_t objects[2] = {m_available, stop};
        size_t index = 0;
        if (WaitExWaitMultipleObjectsWithTimeout(2, objects, timeoutMs, 0, 0, &index) != 0) return GC_ERR_NO_DATA;
        if (index == 1) return GC_ERR_NO_DATA;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ready.empty()) {
            ResetWaitObject(m_available);
            return GC_ERR_NO_DATA;
        }
        raw = m_ready.front();
        m_ready.pop_front();
        if (m_ready.empty()) ResetWaitObject(m_available);
        if (m_failNext) {
            m_failNext = false;
            throw std::runtime_error("camera side failed");
        }
        return GC_ERR_SUCCESS;
    }
    GC_ERROR RequeueRawFrame(CStreamBufferGEV* raw) override {
        ++requeued;
        if (repeat) Push(raw);
        return GC_ERR_SUCCESS;
    }
    void FailNext() { m_failNext = true; }

    std::atomic<int> requeued{0};
    std::atomic<bool> repeat{false};

private:
    std::mutex m_mutex;
    std::deque<CStreamBufferGEV*> m_ready;
    WaitObject_t m_available;
    std::atomic<bool> m_failNext{false};
};

// Writes the raw frame's id into the output; optionally holds every fill until released.
class FakeProcessor : public CTofGrabLoop::IFrameProcessor {
public:
    bool IsProcessable(const CStreamBufferGEV& raw) override { return raw.m_nWidth == 640; }
    bool Process(const CStreamBufferGEV& raw, CStreamBufferGEV& out, uint32_t* status, std::string* message) override {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_hold; });
        }
        if (m_throwNext.exchange(false)) throw std::runtime_error("processing failed");
        if (out.m_nSize < cFrameBytes) {
            *status = GX_E_BUFFER_TOO_SMALL;
            *message = "Insufficient output buffer size.";
            return false;
        }
        out.m_pBuffer[0] = static_cast<uint8_t>(raw.m_nFrameID);
        out.m_nFrameID = raw.m_nFrameID;
        out.m_nSizeFilled = cFrameBytes;
        out.m_bIncomplete = false;
        out.m_bNewData = true;
        return true;
    }
    void Hold(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = on;
        m_changed.notify_all();
    }
    void WaitEntered(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }
    void ThrowNext() { m_throwNext = true; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
    int m_entered = 0;
    std::atomic<bool> m_throwNext{false};
};

std::unique_ptr<CStreamBufferGEV> MakeBuffer(size_t index, size_t size) {
    std::unique_ptr<CStreamBufferGEV> b(new CStreamBufferGEV(index, nullptr));
    EXPECT_EQ(b->Initialize(size, nullptr, nullptr), GC_ERR_SUCCESS);
    return b;
}

std::unique_ptr<CStreamBufferGEV> MakeRaw(uint64_t frameId, bool complete = true) {
    std::unique_ptr<CStreamBufferGEV> b = MakeBuffer(100 + frameId, 16);
    b->m_nWidth = 640;
    b->m_nHeight = 960;
    b->m_nFrameID = frameId;
    b->m_bIncomplete = !complete;
    return b;
}

class TofStreamCore : public ::testing::Test {
protected:
    TofStreamCore() : wait(CreateWaitObject(0)), queues(wait), loop(source, processor, queues, 20) {}
    ~TofStreamCore() override {
        loop.Stop();
        CloseWaitObject(wait);
    }
    std::vector<CStreamBufferGEV*> RetrieveAll() {
        std::vector<CStreamBufferGEV*> out;
        CStreamBufferGEV* b = nullptr;
        while (queues.Retrieve(b) == GC_ERR_SUCCESS) out.push_back(b);
        return out;
    }
    // Waits (generously) until n buffers wait on the output side.
    bool WaitOutput(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (queues.OutputCount() < n) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    WaitObject_t wait;
    FakeRawSource source;
    FakeProcessor processor;
    CTofBufferQueues queues;
    CTofGrabLoop loop;
};

TEST_F(TofStreamCore, QueuedBufferForgetsItsEarlierFill) {
    auto b = MakeBuffer(0, cFrameBytes);
    b->m_bIncomplete = true;
    b->m_nXApiErrorCode = GX_E_BUFFER_TOO_SMALL;
    b->m_szXApiErrorMsg = "old";
    b->m_nFrameID = 77;
    b->m_MultiPart.m_nNumParts = 3;
    queues.Queue(b.get());
    EXPECT_FALSE(b->m_bIncomplete);
    EXPECT_EQ(b->m_nXApiErrorCode, 0u);
    EXPECT_TRUE(b->m_szXApiErrorMsg.empty());
    EXPECT_EQ(b->m_nFrameID, 0u);
    EXPECT_EQ(b->m_MultiPart.m_nNumParts, 0u);
}

TEST_F(TofStreamCore, RemovalIsByIdentity) {
    auto a = MakeBuffer(0, cFrameBytes), b = MakeBuffer(1, cFrameBytes), c = MakeBuffer(2, cFrameBytes);
    queues.Queue(a.get());
    queues.Queue(b.get());
    queues.Queue(c.get());
    queues.Remove(b.get());
    EXPECT_EQ(queues.TakeForFilling(), a.get());
    queues.CompleteFilling(a.get());
    EXPECT_EQ(queues.TakeForFilling(), c.get());
    queues.CompleteFilling(c.get());
    queues.Remove(c.get());  // from the output side
    EXPECT_EQ(RetrieveAll(), std::vector<CStreamBufferGEV*>{a.get()});
    EXPECT_FALSE(WaitObjectIsSignalled(wait));
}

TEST_F(TofStreamCore, RetrieveFollowsTheWaitObject) {
    CStreamBufferGEV* b = nullptr;
    EXPECT_EQ(queues.Retrieve(b), GC_ERR_NO_DATA);
    auto a = MakeBuffer(0, cFrameBytes);
    queues.Queue(a.get());
    queues.Flush();
    EXPECT_TRUE(WaitObjectIsSignalled(wait));
    EXPECT_EQ(queues.Retrieve(b), GC_ERR_SUCCESS);
    EXPECT_EQ(b, a.get());
    EXPECT_FALSE(WaitObjectIsSignalled(wait));
    // A set object without a buffer behind it is cleared.
    SignalWaitObject(wait);
    EXPECT_EQ(queues.Retrieve(b), GC_ERR_NO_DATA);
    EXPECT_FALSE(WaitObjectIsSignalled(wait));
}

// Flush, removal and clearing while the grab thread fills a buffer: each waits until
// the fill is done, and afterwards every buffer is in exactly one place.
struct WhileFillingCase {
    const char* name;
    std::function<void(CTofBufferQueues&, CStreamBufferGEV* filling)> operation;
    size_t expectedOutput;  // buffers on the output side afterwards
};

// Test names show the case, not its bytes.
void PrintTo(const WhileFillingCase& c, std::ostream* os) { *os << c.name; }

class TofStreamWhileFilling : public TofStreamCore, public ::testing::WithParamInterface<WhileFillingCase> {};

TEST_P(TofStreamWhileFilling, WaitsForTheFillInProgress) {
    std::vector<std::unique_ptr<CStreamBufferGEV>> buffers;
    for (size_t i = 0; i < 3; ++i) {
        buffers.push_back(MakeBuffer(i, cFrameBytes));
        queues.Queue(buffers.back().get());
    }
    auto raw = MakeRaw(7);
    processor.Hold(true);
    loop.Start();
    source.Push(raw.get());
    processor.WaitEntered(1);
    ASSERT_TRUE(queues.IsFilling());

    std::atomic<bool> done{false};
    std::thread consumer([&] {
        GetParam().operation(queues, buffers[0].get());
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << "returned while the buffer was being filled";
    processor.Hold(false);
    consumer.join();
    loop.Stop();

    EXPECT_FALSE(queues.IsFilling());
    EXPECT_EQ(queues.OutputCount(), GetParam().expectedOutput);
    const std::vector<CStreamBufferGEV*> out = RetrieveAll();
    std::vector<CStreamBufferGEV*> left;
    while (CStreamBufferGEV* b = queues.TakeForFilling()) {
        left.push_back(b);
        queues.CompleteFilling(b);
        queues.Remove(b);
    }
    // No buffer twice, none in both places.
    for (auto* b : out)
        for (auto* l : left) EXPECT_NE(b, l);
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = i + 1; j < out.size(); ++j) EXPECT_NE(out[i], out[j]);
    EXPECT_LE(out.size() + left.size(), buffers.size());
    if (!out.empty() && out.front() == buffers[0].get()) {
        EXPECT_EQ(buffers[0]->m_nFrameID, 7u);  // the fill was completed, not cut short
        EXPECT_FALSE(buffers[0]->m_bIncomplete);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, TofStreamWhileFilling,
    ::testing::Values(WhileFillingCase{"Flush", [](CTofBufferQueues& q, CStreamBufferGEV*) { q.Flush(); }, 3},
                      WhileFillingCase{"RemoveFilling",
                                       [](CTofBufferQueues& q, CStreamBufferGEV* filling) { q.Remove(filling); }, 0},
                      WhileFillingCase{"Clear", [](CTofBufferQueues& q, CStreamBufferGEV*) { q.Clear(); }, 0}),
    [](const ::testing::TestParamInfo<WhileFillingCase>& info) { return std::string(info.param.name); });

TEST_F(TofStreamCore, SmallBufferIsHandedBackMarkedAndTheNextOneFilled) {
    auto small = MakeBuffer(0, cFrameBytes - 1), big1 = MakeBuffer(1, cFrameBytes), big2 = MakeBuffer(2, cFrameBytes);
    queues.Queue(small.get());
    queues.Queue(big1.get());
    queues.Queue(big2.get());
    auto raw1 = MakeRaw(1), raw2 = MakeRaw(2);
    loop.Start();
    source.Push(raw1.get());
    source.Push(raw2.get());
    ASSERT_TRUE(WaitOutput(3));
    loop.Stop();
    const std::vector<CStreamBufferGEV*> out = RetrieveAll();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], small.get());
    EXPECT_TRUE(small->m_bIncomplete);
    EXPECT_EQ(small->m_nXApiErrorCode, GX_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(small->m_szXApiErrorMsg, "Insufficient output buffer size.");
    EXPECT_EQ(small->m_nSizeFilled, 0u);
    // The frame that did not fit the small buffer went to the next one.
    EXPECT_EQ(out[1], big1.get());
    EXPECT_EQ(big1->m_nFrameID, 1u);
    EXPECT_FALSE(big1->m_bIncomplete);
    EXPECT_EQ(out[2], big2.get());
    EXPECT_EQ(big2->m_nFrameID, 2u);
    EXPECT_EQ(source.requeued.load(), 2);
}

TEST_F(TofStreamCore, FrameWithoutBufferIsDroppedAndItsRawBufferRequeued) {
    auto raw = MakeRaw(1);
    loop.Start();
    source.Push(raw.get());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (source.requeued.load() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    loop.Stop();
    EXPECT_EQ(source.requeued.load(), 1);
    EXPECT_EQ(loop.DroppedCount(), 1u);
    // The next queued buffer gets the next frame.
    auto b = MakeBuffer(0, cFrameBytes);
    queues.Queue(b.get());
    auto raw2 = MakeRaw(2);
    loop.Start();
    source.Push(raw2.get());
    ASSERT_TRUE(WaitOutput(1));
    EXPECT_EQ(b->m_nFrameID, 2u);
}

TEST_F(TofStreamCore, IncompleteRawFrameIsSkippedAndRequeued) {
    auto b = MakeBuffer(0, cFrameBytes);
    queues.Queue(b.get());
    auto broken = MakeRaw(1, false), good = MakeRaw(2);
    loop.Start();
    source.Push(broken.get());
    source.Push(good.get());
    ASSERT_TRUE(WaitOutput(1));
    loop.Stop();
    EXPECT_EQ(b->m_nFrameID, 2u);
    EXPECT_EQ(source.requeued.load(), 2);
}

TEST_F(TofStreamCore, ExceptionInOneIterationDoesNotEndTheLoop) {
    std::vector<std::unique_ptr<CStreamBufferGEV>> buffers;
    for (size_t i = 0; i < 2; ++i) {
        buffers.push_back(MakeBuffer(i, cFrameBytes));
        queues.Queue(buffers.back().get());
    }
    auto raw1 = MakeRaw(1), raw2 = MakeRaw(2), raw3 = MakeRaw(3);
    processor.ThrowNext();
    loop.Start();
    source.Push(raw1.get());
    ASSERT_TRUE(WaitOutput(1));
    // The buffer being filled when processing threw is not lost: it comes back marked.
    EXPECT_TRUE(buffers[0]->m_bIncomplete);
    source.FailNext();
    source.Push(raw2.get());  // the camera side throws for this one
    source.Push(raw3.get());
    ASSERT_TRUE(WaitOutput(2));
    loop.Stop();
    const std::vector<CStreamBufferGEV*> out = RetrieveAll();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], buffers[1].get());
    EXPECT_EQ(buffers[1]->m_nFrameID, 3u);
    EXPECT_FALSE(buffers[1]->m_bIncomplete);
}

TEST_F(TofStreamCore, StartThenStopThousandTimes) {
    std::vector<std::unique_ptr<CStreamBufferGEV>> raws;
    for (uint64_t i = 0; i < 3; ++i) raws.push_back(MakeRaw(i + 1));
    source.repeat = true;
    for (auto& r : raws) source.Push(r.get());
    auto b = MakeBuffer(0, cFrameBytes);
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 0) queues.Queue(b.get());
        loop.Start();
        ASSERT_TRUE(loop.IsRunning());
        loop.Stop();
        ASSERT_FALSE(loop.IsRunning());
        queues.Remove(b.get());
    }
    EXPECT_FALSE(queues.IsFilling());
}

TEST_F(TofStreamCore, StopEndsTheRawWaitAtOnce) {
    CTofGrabLoop slow(source, processor, queues, 60000);
    slow.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto before = std::chrono::steady_clock::now();
    slow.Stop();
    // Far below the minute the raw wait would last.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
}

}  // namespace
