// Fixture for the discovery collector without any broadcast: the collector's socket on
// loopback, the interface record it collects on, and a local sender aimed at the socket.
#ifndef TESTS_GXAPI_LOOPBACKCOLLECTORTEST_H
#define TESTS_GXAPI_LOOPBACKCOLLECTORTEST_H

#include "gxapi/Socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

class CLoopbackCollectorTest : public testing::Test {
protected:
    void SetUp() override {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(socket.Open(reinterpret_cast<const sockaddr*>(&address)), 0u);
        socket.GetAddress(reinterpret_cast<sockaddr*>(&target));
        info.Flags = IFF_UP | IFF_BROADCAST;
        info.InterfaceAddrIn = address;
        info.SubnetMask.s_addr = htonl(0xFF000000);
        sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
    }
    // Derived fixtures stop whatever sends before this closes the sender.
    void TearDown() override {
        if (sender >= 0) close(sender);
    }

    GxImp::CSocket socket;
    GX_SOCKET_INTERFACE_INFO info{};
    sockaddr_in target{};
    int sender = -1;
};

#endif
