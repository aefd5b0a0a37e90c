// Message channel listener against a camera socket on loopback.
#include "gxapi/CMessageListener.h"
#include "gxapi/GxTypes.h"
#include "gxapi/MessageListener.h"

#include "EventSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <arpa/inet.h>

namespace {
using gevemu::EventSender;
using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(const char* ip, uint16_t port = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

uint16_t U16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v.at(at) << 8 | v.at(at + 1)); }

struct WaitObjectCloser {
    void operator()(WaitObjectPosix_t* w) const { CloseWaitObject(w); }
};
using WaitObjectPtr = std::unique_ptr<WaitObjectPosix_t, WaitObjectCloser>;

class MessageListenerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(camera.Open("127.0.0.1", "", &error)) << error;
        const sockaddr_in cameraAddress = Loopback("127.0.0.1", 3956);
        const sockaddr_in interfaceAddress = Loopback("127.0.0.1");
        Gx::MessageListener* created = nullptr;
        ASSERT_EQ(Gx::MessageListener::Create(reinterpret_cast<const sockaddr*>(&cameraAddress),
                                              reinterpret_cast<const sockaddr*>(&interfaceAddress), &created),
                  GX_STATUS_SUCCESS);
        listener = static_cast<GxImp::CMessageListener*>(created);
        sockaddr bound{};
        ASSERT_EQ(listener->GetAddress(&bound), GX_STATUS_SUCCESS);
        std::memcpy(&to, &bound, sizeof to);
        ASSERT_NE(to.sin_port, 0);
        waitObject.reset(CreateWaitObject(0));
        ASSERT_TRUE(waitObject);
    }
    void TearDown() override {
        if (listener) listener->Destroy();
    }
    void Start(uint32_t buffers = 100) {
        ASSERT_EQ(listener->AllocResources(buffers), GX_STATUS_SUCCESS);
        ASSERT_EQ(listener->RegisterWaitObject(waitObject.get()), GX_STATUS_SUCCESS);
    }
    // Waits until the listener has queued n messages (the pump runs on its own thread).
    bool WaitQueued(size_t n, int timeoutMs = 2000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            if (listener->QueuedCount() >= n) return true;
            WaitObjectIsSignalled(waitObject.get(), 10);
        }
        return listener->QueuedCount() >= n;
    }
    std::vector<uint8_t> Next(size_t bufSize = 1000, GXSTATUS* pStatus = nullptr) {
        std::vector<uint8_t> out(bufSize);
        size_t length = 0;
        const GXSTATUS status = listener->GetNextMessage(out.data(), out.size(), &length);
        if (pStatus) *pStatus = status;
        out.resize(status == GX_STATUS_SUCCESS ? length : 0);
        return out;
    }

    EventSender camera;
    GxImp::CMessageListener* listener = nullptr;
    sockaddr_in to{};
    WaitObjectPtr waitObject;
};

TEST_F(MessageListenerTest, AcknowledgesStoresAndSignals) {
    Start();
    const std::vector<uint8_t> event = EventSender::Event(5, 0x9001, 0x0102030405060708ull);
    const std::vector<uint8_t> ack = camera.Send(event, to, 2000);
    ASSERT_EQ(ack.size(), 8u);
    EXPECT_EQ(U16(ack, 0), 0u);       // status
    EXPECT_EQ(U16(ack, 2), 0x00C1u);  // EVENT_ACK
    EXPECT_EQ(U16(ack, 4), 0u);
    EXPECT_EQ(U16(ack, 6), 5u);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_TRUE(WaitObjectIsSignalled(waitObject.get()));
    EXPECT_EQ(Next(), event);
    EXPECT_FALSE(WaitObjectIsSignalled(waitObject.get()));
}

TEST_F(MessageListenerTest, RepeatedRequestIsAnsweredFromStoreAndNotQueuedTwice) {
    Start();
    const std::vector<uint8_t> event = EventSender::Event(7, 1, 0);
    const std::vector<uint8_t> first = camera.Send(event, to, 2000);
    const std::vector<uint8_t> second = camera.Send(event, to, 2000);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(second, first);
    // A new request afterwards is served normally.
    ASSERT_EQ(camera.Send(EventSender::Event(8, 2, 0), to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(listener->QueuedCount(), 2u);
}

TEST_F(MessageListenerTest, WithoutAcknowledgeFlagEveryCopyIsStored) {
    Start();
    const std::vector<uint8_t> event = EventSender::Event(9, 3, 0, false);
    EXPECT_TRUE(camera.Send(event, to, 200).empty());
    EXPECT_TRUE(camera.Send(event, to, 200).empty());
    ASSERT_TRUE(WaitQueued(2));
}

TEST_F(MessageListenerTest, FirstRequestWithIdZeroIsServed) {
    Start();
    const std::vector<uint8_t> ack = camera.Send(EventSender::Event(0, 3, 0), to, 2000);
    ASSERT_EQ(ack.size(), 8u);
    EXPECT_EQ(U16(ack, 6), 0u);
    ASSERT_TRUE(WaitQueued(1));
}

TEST_F(MessageListenerTest, FullPoolAcknowledgesAndDrops) {
    Start(3);
    for (uint16_t id = 1; id <= 4; ++id)
        ASSERT_EQ(camera.Send(EventSender::Event(id, id, 0), to, 2000).size(), 8u) << id;
    ASSERT_TRUE(WaitQueued(3));
    EXPECT_EQ(listener->QueuedCount(), 3u);
    EXPECT_EQ(U16(Next(), 10), 1u);
    EXPECT_EQ(U16(Next(), 10), 2u);
    EXPECT_EQ(U16(Next(), 10), 3u);
    GXSTATUS status = 0;
    EXPECT_TRUE(Next(1000, &status).empty());
    EXPECT_EQ(status, GX_STATUS_FALSE);
}

TEST_F(MessageListenerTest, SmallPoolKeepsTheOrderOverManyRounds) {
    Start(3);
    uint16_t sent = 0;
    uint16_t expected = 0;
    for (int round = 0; round < 7; ++round) {
        const int batch = 1 + round % 3;
        for (int i = 0; i < batch; ++i) {
            ++sent;
            ASSERT_EQ(camera.Send(EventSender::Event(sent, sent, 0), to, 2000).size(), 8u);
        }
        ASSERT_TRUE(WaitQueued(size_t(batch)));
        for (int i = 0; i < batch; ++i) EXPECT_EQ(U16(Next(), 10), ++expected);
        EXPECT_EQ(listener->FreeCount(), 3u);
    }
}

TEST_F(MessageListenerTest, SmallBufferKeepsTheMessage) {
    Start();
    const std::vector<uint8_t> event = EventSender::Event(1, 0x1234, 0);
    ASSERT_EQ(camera.Send(event, to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(1));
    std::vector<uint8_t> small(16);
    size_t length = 0;
    EXPECT_EQ(listener->GetNextMessage(small.data(), small.size(), &length), GX_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, event.size());
    EXPECT_EQ(listener->QueuedCount(), 1u);
    EXPECT_TRUE(WaitObjectIsSignalled(waitObject.get()));
    EXPECT_EQ(Next(event.size()), event);
}

TEST_F(MessageListenerTest, StoredSizeNeverExceedsTheBytesReceived) {
    Start();
    std::vector<uint8_t> event = EventSender::Event(1, 0x55, 0);
    event[4] = 0x01;  // Length 0x0110: far more than was sent
    event[5] = 0x10;
    ASSERT_EQ(camera.Send(event, to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(Next(), event);
}

TEST_F(MessageListenerTest, LongMessageIsCutAtTheBufferSize) {
    Start();
    const std::vector<uint8_t> data(560, 0xAB);  // item + data beyond 540 body bytes
    ASSERT_EQ(camera.Send(EventSender::EventData(1, 0x66, data), to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(Next().size(), Gx::MessageListener::MaxMessageSize);
}

TEST_F(MessageListenerTest, OtherHostsAreIgnored) {
    Start();
    EventSender stranger;
    std::string error;
    ASSERT_TRUE(stranger.Open("127.0.0.2", "", &error)) << error;
    EXPECT_TRUE(stranger.Send(EventSender::Event(1, 1, 0), to, 300).empty());
    // Not even a stop request from elsewhere ends the pump.
    std::vector<uint8_t> shutdown{0x42, 0x01, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(stranger.Send(shutdown, to, 300).empty());
    EXPECT_EQ(listener->QueuedCount(), 0u);
    EXPECT_EQ(camera.Send(EventSender::Event(2, 2, 0), to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(1));
}

TEST_F(MessageListenerTest, UnknownCommandsAndRuntsAreNeitherAnsweredNorStored) {
    Start();
    std::vector<uint8_t> shutdown{0x42, 0x01, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x07};
    EXPECT_TRUE(camera.Send(shutdown, to, 300).empty());
    std::vector<uint8_t> readreg{0x42, 0x01, 0x00, 0x80, 0x00, 0x04, 0x00, 0x08, 0, 0, 0, 0};
    EXPECT_TRUE(camera.Send(readreg, to, 300).empty());
    std::vector<uint8_t> runt{0x42, 0x01, 0x00, 0xC0};
    EXPECT_TRUE(camera.Send(runt, to, 300).empty());
    EXPECT_EQ(listener->QueuedCount(), 0u);
    // The pump still serves the camera.
    EXPECT_EQ(camera.Send(EventSender::Event(9, 2, 0), to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(1));
}

TEST_F(MessageListenerTest, WaitObjectRegisteredLaterIsSignalledForQueuedMessages) {
    ASSERT_EQ(listener->AllocResources(10), GX_STATUS_SUCCESS);
    ASSERT_EQ(camera.Send(EventSender::Event(1, 1, 0), to, 2000).size(), 8u);
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (listener->QueuedCount() == 0 && Clock::now() < end) WaitObjectIsSignalled(waitObject.get(), 10);
    ASSERT_EQ(listener->QueuedCount(), 1u);
    EXPECT_FALSE(WaitObjectIsSignalled(waitObject.get()));
    ASSERT_EQ(listener->RegisterWaitObject(waitObject.get()), GX_STATUS_SUCCESS);
    EXPECT_TRUE(WaitObjectIsSignalled(waitObject.get()));
}

TEST_F(MessageListenerTest, FreeResourcesEmptiesTheQueueAndAllocStartsFresh) {
    Start(5);
    for (uint16_t id = 1; id <= 3; ++id) ASSERT_EQ(camera.Send(EventSender::Event(id, id, 0), to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(3));
    ASSERT_EQ(listener->FreeResources(), GX_STATUS_SUCCESS);
    EXPECT_EQ(listener->QueuedCount(), 0u);
    EXPECT_FALSE(WaitObjectIsSignalled(waitObject.get()));
    // Stopped: nothing is answered.
    EXPECT_TRUE(camera.Send(EventSender::Event(4, 4, 0), to, 300).empty());
    ASSERT_EQ(listener->AllocResources(5), GX_STATUS_SUCCESS);
    EXPECT_EQ(listener->FreeCount(), 5u);
    EXPECT_EQ(listener->QueuedCount(), 0u);
    // The same request id as before the restart is a new request.
    EXPECT_EQ(camera.Send(EventSender::Event(3, 3, 0), to, 2000).size(), 8u);
    ASSERT_TRUE(WaitQueued(1));
    // The request sent while stopped is not served late: it would sit before this one.
    EXPECT_EQ(listener->QueuedCount(), 1u);
}

TEST_F(MessageListenerTest, StopsPromptlyWhileFlooded) {
    Start(2);
    // Fill the socket's receive buffer with datagrams nobody answers.
    std::vector<uint8_t> junk(500, 0);
    for (int i = 0; i < 3000; ++i) camera.Send(junk, to, 0);
    const auto start = Clock::now();
    EXPECT_EQ(listener->FreeResources(), GX_STATUS_SUCCESS);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2000);
}

TEST(MessageListenerCreate, RefusesNonIpv4Addresses) {
    sockaddr bad{};
    bad.sa_family = AF_INET6;
    Gx::MessageListener* listener = nullptr;
    EXPECT_EQ(Gx::MessageListener::Create(&bad, nullptr, &listener), GX_E_IPV4_ONLY);
    EXPECT_EQ(listener, nullptr);
}
}  // namespace

namespace {
TEST(MessageListenerAddress, ListenerOnEveryInterfaceNamesTheAddressTheCameraReaches) {
    const sockaddr_in camera = Loopback("127.0.0.1", 3956);
    Gx::MessageListener* listener = nullptr;
    ASSERT_EQ(Gx::MessageListener::Create(reinterpret_cast<const sockaddr*>(&camera), nullptr, &listener),
              GX_STATUS_SUCCESS);
    sockaddr address{};
    EXPECT_EQ(listener->GetAddress(&address), GX_STATUS_SUCCESS);
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(&address);
    EXPECT_EQ(in->sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(in->sin_port, 0);
    listener->Destroy();
}
}  // namespace
