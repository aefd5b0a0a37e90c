#pragma once
// The camera side of a message channel: sends GVCP EVENT and EVENTDATA commands
// (well-formed or not) from the camera's address to the host port that the host
// wrote into the emulator's message channel registers, and collects the host's
// acknowledges.

#include "Emulator.h"

#include <cstdint>
#include <string>
#include <vector>

#include <netinet/in.h>

namespace gevemu {
class EventSender {
public:
    EventSender() = default;
    ~EventSender();
    EventSender(const EventSender&) = delete;
    EventSender& operator=(const EventSender&) = delete;

    // A UDP socket bound to the address (port 0), created inside netnsPath when given.
    bool Open(const std::string& bindAddress, const std::string& netnsPath, std::string* error);

    // The host port of the emulator's message channel (0x0B10 address, 0x0B00 port);
    // false while the channel is closed (port 0).
    static bool Destination(const Emulator& camera, sockaddr_in* to);

    // Sends one datagram and returns the first answer within timeoutMs (empty: none).
    std::vector<uint8_t> Send(const std::vector<uint8_t>& datagram, const sockaddr_in& to, int timeoutMs);

    // EVENT with one item: identifier, stream channel 0xFFFF, block id 0, timestamp.
    static std::vector<uint8_t> Event(uint16_t requestId, uint16_t eventId, uint64_t timestamp, bool wantAck = true);
    // EVENTDATA: one item followed by the data bytes.
    static std::vector<uint8_t> EventData(uint16_t requestId, uint16_t eventId, const std::vector<uint8_t>& data,
                                          bool wantAck = true);

private:
    int m_socket = -1;
};
}  // namespace gevemu
