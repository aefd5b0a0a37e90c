// Remote-device events of a device opened directly on a loopback emulator: the
// message channel opens at registration, the camera's EVENT and EVENTDATA messages
// are acknowledged and handed out, and malformed ones do no harm.
#include "DeviceFixture.h"

#include "EventSender.h"

#include <GenTLProducerBase/LastError.h>

#include <chrono>
#include <thread>

namespace {
using namespace gigetest;
using gevemu::EventSender;

constexpr uint32_t kRegMessagePort = 0x0B00;

uint16_t U16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v.at(at) << 8 | v.at(at + 1)); }

class EventStreamTest : public DeviceTest {
protected:
    void OpenWithEvents(DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
        StartEmulator();
        device = Open(flags);
        ASSERT_TRUE(device);
        std::string error;
        ASSERT_TRUE(camera.Open("127.0.0.1", "", &error)) << error;
    }
    void RegisterRemote() {
        ASSERT_EQ(device->Register(EVENT_REMOTE_DEVICE, &handle), GC_ERR_SUCCESS);
        event = HandleMapper::LookUpEvent(handle);
        ASSERT_TRUE(event);
        ASSERT_TRUE(EventSender::Destination(*emulator, &to));
    }
    // Sends and expects the acknowledge of requestId.
    void SendAcked(const std::vector<uint8_t>& message) {
        const std::vector<uint8_t> ack = camera.Send(message, to, 2000);
        ASSERT_EQ(ack.size(), 8u);
        EXPECT_EQ(U16(ack, 2), U16(message, 2) + 1);
        EXPECT_EQ(U16(ack, 6), U16(message, 6));
    }
    std::vector<uint8_t> Get(uint64_t timeoutMs = 2000, GC_ERROR* pRc = nullptr, size_t bufSize = 1000) {
        std::vector<uint8_t> out(bufSize);
        size_t size = out.size();
        const GC_ERROR rc = event->GetData(out.data(), &size, timeoutMs);
        if (pRc)
            *pRc = rc;
        else
            EXPECT_EQ(rc, GC_ERR_SUCCESS);
        out.resize(rc == GC_ERR_SUCCESS ? size : 0);
        return out;
    }
    uint64_t NumId(const std::vector<uint8_t>& data) {
        INFO_DATATYPE type = 0;
        uint64_t id = 0;
        size_t size = sizeof id;
        EXPECT_EQ(event->GetDataInfo(data.data(), data.size(), EVENT_DATA_NUMID, &type, &id, &size), GC_ERR_SUCCESS);
        return id;
    }
    std::vector<uint8_t> Value(const std::vector<uint8_t>& data) {
        INFO_DATATYPE type = 0;
        size_t size = 0;
        EXPECT_EQ(event->GetDataInfo(data.data(), data.size(), EVENT_DATA_VALUE, &type, nullptr, &size),
                  GC_ERR_SUCCESS);
        std::vector<uint8_t> value(size);
        EXPECT_EQ(event->GetDataInfo(data.data(), data.size(), EVENT_DATA_VALUE, &type, value.data(), &size),
                  GC_ERR_SUCCESS);
        EXPECT_EQ(type, INFO_DATATYPE_BUFFER);
        return value;
    }

    boost::shared_ptr<TestDevice> device;
    EventSender camera;
    EVENT_HANDLE handle = nullptr;
    EventPtrT event;
    sockaddr_in to{};
};

TEST_F(EventStreamTest, RegistrationOpensTheMessageChannelAndUnregistrationClosesIt) {
    OpenWithEvents();
    EXPECT_EQ(emulator->Register(kRegMessagePort), 0u);
    RegisterRemote();
    EXPECT_EQ(to.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(emulator->Register(0x0B14), CCameraEventStreamGEV::cMessageTimeout_ms);
    EXPECT_EQ(emulator->Register(0x0B18), 1u);
    EVENT_HANDLE second = nullptr;
    EXPECT_EQ(device->Register(EVENT_REMOTE_DEVICE, &second), GC_ERR_RESOURCE_IN_USE);
    EXPECT_EQ(device->Unregister(EVENT_REMOTE_DEVICE), GC_ERR_SUCCESS);
    EXPECT_EQ(emulator->Register(kRegMessagePort), 0u);
    EXPECT_EQ(device->Unregister(EVENT_REMOTE_DEVICE), GC_ERR_NOT_INITIALIZED);
    // And again on the same device.
    RegisterRemote();
    SendAcked(EventSender::Event(3, 0x9001, 7));
    EXPECT_EQ(NumId(Get()), 0x9001u);
}

TEST_F(EventStreamTest, EventAndEventDataAreDeliveredWithIdAndValue) {
    OpenWithEvents();
    RegisterRemote();
    const std::vector<uint8_t> message = EventSender::Event(5, 0x9001, 0x0000000100000002ull);
    SendAcked(message);
    const std::vector<uint8_t> got = Get();
    EXPECT_EQ(got, message);
    EXPECT_EQ(NumId(got), 0x9001u);
    INFO_DATATYPE type = 0;
    char text[16] = {};
    size_t size = sizeof text;
    ASSERT_EQ(event->GetDataInfo(got.data(), got.size(), EVENT_DATA_ID, &type, text, &size), GC_ERR_SUCCESS);
    EXPECT_STREQ(text, "9001");
    EXPECT_EQ(Value(got), std::vector<uint8_t>(message.begin() + 8, message.end()));

    const std::vector<uint8_t> data{0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4};
    const std::vector<uint8_t> withData = EventSender::EventData(6, 0x9002, data);
    SendAcked(withData);
    const std::vector<uint8_t> got2 = Get();
    EXPECT_EQ(got2, withData);
    EXPECT_EQ(NumId(got2), 0x9002u);
    const std::vector<uint8_t> value = Value(got2);
    ASSERT_EQ(value.size(), 16u + data.size());
    EXPECT_EQ(std::vector<uint8_t>(value.end() - 8, value.end()), data);
}

TEST_F(EventStreamTest, EventInformation) {
    OpenWithEvents();
    RegisterRemote();
    INFO_DATATYPE type = 0;
    size_t value = 0;
    size_t size = sizeof value;
    ASSERT_EQ(event->GetInfo(EVENT_SIZE_MAX, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 576u);
    size = sizeof value;
    ASSERT_EQ(event->GetInfo(EVENT_INFO_DATA_SIZE_MAX, &type, &value, &size), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 568u);
    EXPECT_EQ(device->EventStream()->GetEventMaxSize(EVENT_EVENT_TYPE), 0u);
    EXPECT_EQ(device->EventStream()->GetEventNumInQueue(), 0u);
    SendAcked(EventSender::Event(1, 1, 0));
    SendAcked(EventSender::Event(2, 2, 0));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (device->EventStream()->GetEventNumInQueue() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(device->EventStream()->GetEventNumInQueue(), 1u);
}

TEST_F(EventStreamTest, EmptyQueueAndSmallBuffer) {
    OpenWithEvents();
    RegisterRemote();
    std::vector<uint8_t> buffer(64);
    size_t size = buffer.size();
    EXPECT_EQ(device->EventStream()->GetDeviceEvent(buffer.data(), &size), GC_ERR_NO_DATA);
    EXPECT_EQ(size, buffer.size());
    SendAcked(EventSender::Event(1, 0x4242, 0));
    GC_ERROR rc = 0;
    EXPECT_TRUE(Get(2000, &rc, 16).empty());
    EXPECT_EQ(rc, GC_ERR_BUFFER_TOO_SMALL);
    // The message stays until a buffer is large enough.
    EXPECT_EQ(NumId(Get(0)), 0x4242u);
    EXPECT_TRUE(Get(0, &rc).empty());
    EXPECT_EQ(rc, GC_ERR_TIMEOUT);
}

TEST_F(EventStreamTest, FlushEmptiesTheQueue) {
    OpenWithEvents();
    RegisterRemote();
    SendAcked(EventSender::Event(1, 1, 0));
    SendAcked(EventSender::Event(2, 2, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(event->Flush(), GC_ERR_SUCCESS);
    GC_ERROR rc = 0;
    EXPECT_TRUE(Get(0, &rc).empty());
    EXPECT_EQ(rc, GC_ERR_TIMEOUT);
}

TEST_F(EventStreamTest, MalformedMessages) {
    OpenWithEvents();
    RegisterRemote();
    // From another host: neither answered nor delivered.
    EventSender stranger;
    std::string error;
    ASSERT_TRUE(stranger.Open("127.0.0.2", "", &error)) << error;
    EXPECT_TRUE(stranger.Send(EventSender::Event(1, 0x1111, 0), to, 300).empty());
    // Too short to be a command, or not a message command: ignored.
    EXPECT_TRUE(camera.Send({0x42, 0x01, 0x00, 0xC0}, to, 300).empty());
    EXPECT_TRUE(camera.Send({0x42, 0x01, 0x00, 0x80, 0x00, 0x04, 0x00, 0x09, 0, 0, 0, 0}, to, 300).empty());
    EXPECT_TRUE(camera.Send({0x42, 0x01, 0x00, 0xFE, 0x00, 0x00, 0x00, 0x0A}, to, 300).empty());
    GC_ERROR rc = 0;
    EXPECT_TRUE(Get(0, &rc).empty());
    EXPECT_EQ(rc, GC_ERR_TIMEOUT);

    // A header that claims more than arrived is cut to what arrived.
    std::vector<uint8_t> lying = EventSender::Event(2, 0x2222, 0);
    lying[5] = 0xF0;
    SendAcked(lying);
    EXPECT_EQ(Get(), lying);

    // A message command too short to carry an event item is delivered but not decoded.
    std::vector<uint8_t> runt{0x42, 0x01, 0x00, 0xC0, 0x00, 0x08, 0x00, 0x03, 0, 0, 0x33, 0x33, 0, 0, 0, 0};
    SendAcked(runt);
    const std::vector<uint8_t> got = Get();
    EXPECT_EQ(got, runt);
    INFO_DATATYPE type = 0;
    uint64_t id = 0;
    size_t size = sizeof id;
    EXPECT_THROW(event->GetDataInfo(got.data(), got.size(), EVENT_DATA_NUMID, &type, &id, &size), std::runtime_error);
    // Still serving after all that.
    SendAcked(EventSender::Event(4, 0x4444, 0));
    EXPECT_EQ(NumId(Get()), 0x4444u);
}

TEST_F(EventStreamTest, EventDataDecoding) {
    CCameraEventStreamGEV stream;
    const std::vector<uint8_t> message = EventSender::Event(1, 0x9001, 0);
    ASSERT_EQ(message.size(), 24u);
    EXPECT_EQ(stream.GetEventData(EVENT_DATA_NUMID, message.data(), message.size()), 0x9001u);
    EXPECT_EQ(stream.GetEventData(EVENT_DATA_VALUE, message.data(), message.size()),
              uint64_t(reinterpret_cast<uintptr_t>(message.data() + 8)));
    EXPECT_EQ(stream.GetEventData(EVENT_DATA_CUSTOM_ID, message.data(), message.size()), 16u);
    EXPECT_THROW(stream.GetEventData(EVENT_DATA_ID, message.data(), message.size()), std::runtime_error);
    EXPECT_THROW(stream.GetEventData(EVENT_DATA_NUMID, message.data(), 23), std::runtime_error);
    std::vector<uint8_t> wrongKey = message;
    wrongKey[0] = 0x43;
    EXPECT_THROW(stream.GetEventData(EVENT_DATA_NUMID, wrongKey.data(), wrongKey.size()), std::runtime_error);
    std::vector<uint8_t> resend = message;
    resend[3] = 0x40;  // PACKETRESEND
    EXPECT_THROW(stream.GetEventData(EVENT_DATA_NUMID, resend.data(), resend.size()), std::runtime_error);
}

TEST_F(EventStreamTest, CameraWithoutMessageChannel) {
    config.capabilities = 0xC0000007;
    OpenWithEvents();
    for (int attempt = 0; attempt < 2; ++attempt) {
        EVENT_HANDLE h = nullptr;
        EXPECT_EQ(device->Register(EVENT_REMOTE_DEVICE, &h), cLastErrorAlreadySet);
        GC_ERROR code = 0;
        char text[512] = {};
        size_t size = sizeof text;
        ASSERT_EQ(GetLastError(&code, text, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(code, GC_ERR_ERROR);
        const std::string message = text;
        EXPECT_EQ(message.rfind("Error 0x", 0), 0u) << message;
        const std::string tail = "Device supports no message channel.";
        ASSERT_GE(message.size(), tail.size());
        EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
    }
    EXPECT_FALSE(device->EventStream()->IsRegistered());
    EXPECT_FALSE(device->Channel()->IsDisconnected());
}

TEST_F(EventStreamTest, CloseWhileAThreadWaits) {
    OpenWithEvents();
    RegisterRemote();
    std::atomic<GC_ERROR> result{0};
    std::thread waiter([&] {
        std::vector<uint8_t> buffer(600);
        size_t size = buffer.size();
        result = event->GetData(buffer.data(), &size, 0xFFFFFFFFFFFFFFFFull);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device->Destroy();
    waiter.join();
    EXPECT_EQ(result.load(), GC_ERR_ABORT);
    EXPECT_EQ(emulator->Register(kRegMessagePort), 0u);
}
}  // namespace
