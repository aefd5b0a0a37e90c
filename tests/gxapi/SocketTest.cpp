// Socket layer on loopback only: nothing here leaves the machine.
#include "gxapi/GxSocket.h"
#include "gxapi/GxStatus.h"
#include "gxapi/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

sockaddr_in Loopback(uint16_t port = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

class LoopbackPair : public testing::Test {
protected:
    void SetUp() override {
        const sockaddr_in any = Loopback();
        ASSERT_EQ(receiver.Open(reinterpret_cast<const sockaddr*>(&any)), 0u);
        ASSERT_EQ(sender.Open(), 0u);
        receiver.GetAddress(reinterpret_cast<sockaddr*>(&target));
        ASSERT_NE(target.sin_port, 0);
    }
    void SendText(const char* text) {
        size_t sent = 0;
        ASSERT_EQ(
            sender.SendTo(text, std::strlen(text), reinterpret_cast<const sockaddr*>(&target), sizeof target, &sent),
            0u);
        ASSERT_EQ(sent, std::strlen(text));
    }

    GxImp::CSocket receiver;
    GxImp::CSocket sender;
    sockaddr_in target{};
};

TEST_F(LoopbackPair, RecvWithZeroTimeoutDoesNotBlock) {
    char buffer[16];
    GXBUF one{buffer, sizeof buffer};
    size_t bytes = 99;
    const auto start = Clock::now();
    EXPECT_EQ(GxSocketRecv(receiver, &one, 1, 0, &bytes), GX_E_TIMEOUT);
    EXPECT_LT(ElapsedMs(start), 1000);  // a blocking receive would never return
    EXPECT_EQ(bytes, 99u);
}

TEST_F(LoopbackPair, RecvTimesOutAfterTheTimeout) {
    char buffer[16];
    GXBUF one{buffer, sizeof buffer};
    size_t bytes = 0;
    const auto start = Clock::now();
    EXPECT_EQ(GxSocketRecv(receiver, &one, 1, 80, &bytes), GX_E_TIMEOUT);
    EXPECT_GE(ElapsedMs(start), 75);
    EXPECT_LT(ElapsedMs(start), 2000);
}

TEST_F(LoopbackPair, RecvScattersOneDatagram) {
    SendText("abcdefgh");
    SendText("second");
    char head[3];
    char tail[16] = {};
    GXBUF parts[2] = {{head, sizeof head}, {tail, sizeof tail}};
    size_t bytes = 0;
    EXPECT_EQ(GxSocketRecv(receiver, parts, 2, 100, &bytes), 0u);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(std::string(head, 3), "abc");
    EXPECT_STREQ(tail, "defgh");
    char buffer[16] = {};
    EXPECT_EQ(receiver.Recv(buffer, sizeof buffer, GX_INFINITE, &bytes), 0u);
    EXPECT_EQ(std::string(buffer, bytes), "second");
}

TEST_F(LoopbackPair, RecvFromReportsTheSender) {
    SendText("hello");
    char buffer[16];
    size_t bytes = 0;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    EXPECT_EQ(receiver.RecvFrom(buffer, sizeof buffer, 100, &bytes, reinterpret_cast<sockaddr*>(&from), &length), 0u);
    EXPECT_EQ(bytes, 5u);
    sockaddr_in senderAddress{};
    socklen_t senderLength = sizeof senderAddress;
    getsockname(static_cast<int>(static_cast<SOCKET>(sender)), reinterpret_cast<sockaddr*>(&senderAddress),
                &senderLength);
    EXPECT_EQ(from.sin_port, senderAddress.sin_port);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST_F(LoopbackPair, InfiniteRecvWaitsForData) {
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SendText("late");
    });
    char buffer[16];
    GXBUF one{buffer, sizeof buffer};
    size_t bytes = 0;
    EXPECT_EQ(GxSocketRecv(receiver, &one, 1, GX_INFINITE, &bytes), 0u);
    EXPECT_EQ(bytes, 4u);
    late.join();
}

void NoopHandler(int) {}

TEST_F(LoopbackPair, SignalsDoNotRestartTheTimeout) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = NoopHandler;  // no SA_RESTART: poll returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);
    std::atomic<bool> done{false};
    const pthread_t waiter = pthread_self();
    std::thread interrupter([&] {
        const auto stopAt = Clock::now() + std::chrono::seconds(3);
        while (!done && Clock::now() < stopAt) {
            pthread_kill(waiter, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    char buffer[16];
    GXBUF one{buffer, sizeof buffer};
    size_t bytes = 0;
    const auto start = Clock::now();
    const GXSTATUS status = GxSocketRecv(receiver, &one, 1, 200, &bytes);
    const long elapsed = ElapsedMs(start);
    done = true;
    interrupter.join();
    sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_EQ(status, GX_E_TIMEOUT);
    EXPECT_GE(elapsed, 190);
    EXPECT_LT(elapsed, 2000);  // a restarted timeout would last until the signals stop (3 s)
}

TEST(GxSocket, CreateBindAndDestroy) {
    SOCKET s = 0;
    const sockaddr_in address = Loopback();
    EXPECT_EQ(GxSocketCreate(reinterpret_cast<const sockaddr*>(&address), &s), 0u);
    ASSERT_NE(s, INVALID_SOCKET);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_NE(bound.sin_port, 0);

    // Binding a second socket to the same port fails and leaves nothing open.
    SOCKET second = 0;
    EXPECT_EQ(GxSocketCreate(reinterpret_cast<const sockaddr*>(&bound), &second), GxStatusFromSocket(EADDRINUSE));
    EXPECT_EQ(second, INVALID_SOCKET);
    EXPECT_EQ(GxSocketDestroy(s), 0u);
    EXPECT_EQ(GxSocketDestroy(s), GxStatusFromSocket(EBADF));
    EXPECT_EQ(GxSocketDestroy(INVALID_SOCKET), GX_E_INVALID_PARAMETER);

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(GxSocketCreate(reinterpret_cast<const sockaddr*>(&v6), &s), GX_E_IPV4_ONLY);
}

TEST(GxSocket, CSocketLifecycle) {
    GxImp::CSocket socket;
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.Close(), 0u);
    ASSERT_EQ(socket.Open(), 0u);
    EXPECT_TRUE(socket.IsOpen());
    const sockaddr_in address = Loopback();
    EXPECT_EQ(socket.Bind(reinterpret_cast<const sockaddr*>(&address)), 0u);
    sockaddr_in stored{};
    socket.GetAddress(reinterpret_cast<sockaddr*>(&stored));
    EXPECT_EQ(stored.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(stored.sin_port, 0);
    in_addr other{};
    other.s_addr = htonl(0x0A000001);
    socket.SetAddress(other);
    socket.GetAddress(reinterpret_cast<sockaddr*>(&stored));
    EXPECT_EQ(stored.sin_addr.s_addr, other.s_addr);
    int value = 1;
    EXPECT_EQ(socket.SetOpt(SOL_SOCKET, SO_REUSEADDR, &value, size_t(1) << 33), GX_E_OVERFLOW);
    EXPECT_EQ(socket.SetOpt(SOL_SOCKET, SO_REUSEADDR, &value, sizeof value), 0u);
    socklen_t length = sizeof value;
    value = 0;
    EXPECT_EQ(socket.GetOpt(SOL_SOCKET, SO_REUSEADDR, &value, &length), 0u);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(socket.Close(), 0u);
    EXPECT_FALSE(socket.IsOpen());
}

TEST(GxSocket, ReceiveBufferSizeIsReported) {
    GxImp::CSocket socket;
    ASSERT_EQ(socket.Open(), 0u);
    int obtained = 0;
    EXPECT_EQ(GxSocketSetRecvBufferSize(socket, 262144, &obtained), 0u);
    EXPECT_GE(obtained, 65536);  // capped by rmem_max unless SO_RCVBUFFORCE is permitted
    EXPECT_EQ(GxSocketSetRecvBufferSize(socket, 0, &obtained), GX_E_INVALID_PARAMETER);
}

TEST(GxSocket, MapSockAddrToGvcp) {
    sockaddr_in address = Loopback(3956);
    GEV_IP_ADDRESS mapped;
    std::memset(&mapped, 0xAA, sizeof mapped);
    EXPECT_EQ(MapSockAddr2Gvcp(reinterpret_cast<const sockaddr*>(&address), &mapped), 0u);
    for (uint8_t b : mapped.Reserved) EXPECT_EQ(b, 0);
    EXPECT_EQ(mapped.Address, htonl(INADDR_LOOPBACK));
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_EQ(MapSockAddr2Gvcp(reinterpret_cast<const sockaddr*>(&v6), &mapped), GX_E_IPV4_ONLY);
    EXPECT_EQ(TraceSockAddr(reinterpret_cast<const sockaddr*>(&address), sizeof address), 0u);
}
}  // namespace
