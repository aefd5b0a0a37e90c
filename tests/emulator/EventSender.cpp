#include "EventSender.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gevemu {
namespace {
constexpr uint32_t kRegMessagePort = 0x0B00;
constexpr uint32_t kRegMessageAddress = 0x0B10;

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

std::vector<uint8_t> BuildCommand(uint16_t command, uint16_t requestId, bool wantAck,
                                  const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out{0x42, uint8_t(wantAck ? 0x01 : 0x00)};
    Put16(out, command);
    Put16(out, uint16_t(body.size()));
    Put16(out, requestId);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> Item(uint16_t eventId, uint64_t timestamp) {
    std::vector<uint8_t> item;
    Put16(item, 0);
    Put16(item, eventId);
    Put16(item, 0xFFFF);
    Put16(item, 0);
    Put32(item, uint32_t(timestamp >> 32));
    Put32(item, uint32_t(timestamp));
    return item;
}
}  // namespace

EventSender::~EventSender() {
    if (m_socket >= 0) close(m_socket);
}

bool EventSender::Open(const std::string& bindAddress, const std::string& netnsPath, std::string* error) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1) {
        *error = "bad address " + bindAddress;
        return false;
    }
    auto create = [&] {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            *error = std::string("socket: ") + std::strerror(errno);
            return;
        }
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            *error = std::string("bind: ") + std::strerror(errno);
            close(fd);
            return;
        }
        m_socket = fd;
    };
    if (netnsPath.empty())
        create();
    else {
        // Only this helper thread enters the camera namespace; the socket stays there.
        std::thread helper([&] {
            const int ns = open(netnsPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
                *error = "enter " + netnsPath + ": " + std::strerror(errno);
                if (ns >= 0) close(ns);
                return;
            }
            close(ns);
            create();
        });
        helper.join();
    }
    return m_socket >= 0;
}

bool EventSender::Destination(const Emulator& camera, sockaddr_in* to) {
    const uint32_t port = camera.Register(kRegMessagePort) & 0xFFFF;
    if (port == 0) return false;
    *to = sockaddr_in{};
    to->sin_family = AF_INET;
    to->sin_port = htons(uint16_t(port));
    to->sin_addr.s_addr = htonl(camera.Register(kRegMessageAddress));
    return true;
}

std::vector<uint8_t> EventSender::Send(const std::vector<uint8_t>& datagram, const sockaddr_in& to, int timeoutMs) {
    std::vector<uint8_t> answer;
    if (m_socket < 0) return answer;
    // Answers to earlier datagrams must not be taken for this one's.
    uint8_t stale[1024];
    while (recv(m_socket, stale, sizeof stale, MSG_DONTWAIT) >= 0) {
    }
    if (sendto(m_socket, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0)
        return answer;
    pollfd fd{m_socket, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return answer;
    answer.resize(1024);
    const ssize_t n = recv(m_socket, answer.data(), answer.size(), MSG_DONTWAIT);
    answer.resize(n > 0 ? size_t(n) : 0);
    return answer;
}

std::vector<uint8_t> EventSender::Event(uint16_t requestId, uint16_t eventId, uint64_t timestamp, bool wantAck) {
    return BuildCommand(0x00C0, requestId, wantAck, Item(eventId, timestamp));
}

std::vector<uint8_t> EventSender::EventData(uint16_t requestId, uint16_t eventId, const std::vector<uint8_t>& data,
                                            bool wantAck) {
    std::vector<uint8_t> body = Item(eventId, 0);
    body.insert(body.end(), data.begin(), data.end());
    return BuildCommand(0x00C2, requestId, wantAck, body);
}
}  // namespace gevemu
