#pragma once
// A minimal GVSP source on the loopback interface for grabber tests: sends
// frames of FrameByte content to a grabber and answers PACKETRESEND from a
// cache of what it sent. Loopback only: nothing leaves the machine.

#include "GvspTestKit.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace gvsptest {
class LoopbackCamera {
public:
    explicit LoopbackCamera(const char* ip = "127.0.0.1") {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &a.sin_addr);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof m_addr;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_addr), &len);
        int big = 8 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
        m_thread = std::thread([this] { ServeResends(); });
    }
    ~LoopbackCamera() {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }

    const sockaddr_in& Address() const { return m_addr; }
    void SetDestination(const sockaddr_in& to) { m_to = to; }
    uint32_t ResendRequests() const { return m_resendRequests.load(); }
    std::vector<uint8_t> LastResendCommand() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lastCommand;
    }

    // Sends one frame of frameSize bytes in packets of slot bytes; packets whose
    // id is in 'drop' are only cached, as if lost on the way.
    void SendFrame(uint64_t block, size_t frameSize, uint32_t slot, const std::vector<uint32_t>& drop = {}) {
        const uint32_t n = uint32_t((frameSize + slot - 1) / slot);
        std::vector<uint32_t> ids;
        for (uint32_t id = 0; id <= n + 1; ++id)
            if (std::find(drop.begin(), drop.end(), id) == drop.end()) ids.push_back(id);
        SendPackets(block, frameSize, slot, ids);
    }

    // Caches every packet of the frame (leader 0, payload 1..n, trailer n+1),
    // then sends the packets 'ids' in that order: an id may come twice (a
    // duplicate) or not at all (lost on the way, answered on a resend).
    void SendPackets(uint64_t block, size_t frameSize, uint32_t slot, const std::vector<uint32_t>& ids) {
        CacheFrame(block, frameSize, slot);
        SendCached(block, ids);
    }

    // Builds and caches the packets of a frame without sending any.
    void CacheFrame(uint64_t block, size_t frameSize, uint32_t slot) {
        const uint32_t n = uint32_t((frameSize + slot - 1) / slot);
        std::vector<std::vector<uint8_t>> packets;
        for (uint32_t id = 0; id <= n + 1; ++id) {
            const uint32_t format = id == 0       ? GVSP_PACKETFORMAT_LEADER
                                    : id == n + 1 ? GVSP_PACKETFORMAT_TRAILER
                                                  : GVSP_PACKETFORMAT_PAYLOAD;
            std::vector<uint8_t> d = MakeHeader(false, 0, block, format, id);
            if (format == GVSP_PACKETFORMAT_PAYLOAD) {
                const size_t off = size_t(id - 1) * slot;
                for (size_t i = off; i < std::min(frameSize, off + slot); ++i) d.push_back(FrameByte(block, i));
            } else
                d.resize(d.size() + 8, 0);
            packets.push_back(std::move(d));
        }
        std::lock_guard<std::mutex> g(m_lock);
        for (uint32_t id = 0; id <= n + 1; ++id) m_cache[{block & 0xFFFF, id}] = std::move(packets[id]);
    }

    // Sends cached packets of a frame in the given order.
    void SendCached(uint64_t block, const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids) Resend(block, id);
    }

    // Sends a packet of a frame sent before again, from the cache.
    void Resend(uint64_t block, uint32_t id) {
        std::vector<uint8_t> d;
        {
            std::lock_guard<std::mutex> g(m_lock);
            auto it = m_cache.find({block & 0xFFFF, id});
            if (it == m_cache.end()) return;
            d = it->second;
        }
        SendRaw(d);
    }

    void SendRaw(const std::vector<uint8_t>& d) {
        while (sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to) < 0 &&
               (errno == ENOBUFS || errno == EAGAIN))
            usleep(100);
    }

private:
    void ServeResends() {
        uint8_t buf[64];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n != 20 || buf[0] != 0x42 || buf[3] != 0x40) continue;
            ++m_resendRequests;
            const uint64_t block = (uint64_t(buf[10]) << 8) | buf[11];
            const uint32_t first = (uint32_t(buf[13]) << 16) | (uint32_t(buf[14]) << 8) | buf[15];
            const uint32_t last = (uint32_t(buf[17]) << 16) | (uint32_t(buf[18]) << 8) | buf[19];
            std::vector<std::vector<uint8_t>> answers;
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_lastCommand.assign(buf, buf + n);
                for (uint32_t id = first; id <= last && id < 100000; ++id) {
                    auto it = m_cache.find({block, id});
                    if (it == m_cache.end()) break;
                    answers.push_back(it->second);
                }
            }
            for (auto& a : answers) SendRaw(a);
        }
    }

    int m_fd = -1;
    sockaddr_in m_addr{};
    sockaddr_in m_to{};
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_resendRequests{0};
    std::mutex m_lock;
    std::map<std::pair<uint64_t, uint32_t>, std::vector<uint8_t>> m_cache;
    std::vector<uint8_t> m_lastCommand;
    std::thread m_thread;
};
}  // namespace gvsptest
