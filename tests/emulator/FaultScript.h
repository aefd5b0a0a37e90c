#pragma once
// Scripted, seeded fault injection on the emulator's control path.
//
// A script is a list of items separated by ';' (or ',' or spaces):
//   ACTION@N[:ARG]     fault on the Nth control request (1-based, counting
//   ACTION@N-M[:ARG]   every READREG/WRITEREG/READMEM/WRITEMEM datagram
//   ACTION@*[:ARG]     received, retries included), on N..M, on all,
//   ACTION@%K[:ARG]    or on every Kth one
//   random-drop:P      drop each acknowledge with probability P (seeded)
//   discovery-junk:K   after a discovery answer, K junk datagrams to the host,
//                      one every 5 ms
//   discovery-repeat:MS   keep answering a discovery every 10 ms for MS
//   discovery-silent   never answer a discovery
// Control actions:
//   drop        execute, but send no acknowledge (a retry gets the stored one)
//   delay:MS    send the acknowledge MS later
//   dup         send the acknowledge twice
//   wrong-id    acknowledge with a newer id (request id + 1) instead
//   stale-id    send an acknowledge with an older id first, then the right one
//   short:B     send only the first B bytes of the acknowledge
//   bad-code:C  acknowledge with acknowledge code C (hex allowed)
//   status:S    do not execute; acknowledge with device status S
//   foreign     send the acknowledge from another port first, then the right one
//   flood:K     after the acknowledge, K junk datagrams to the host from another port
//   junk:K      before the acknowledge, K malformed datagrams with the request's id from
//               the camera's own port (too short, shorter than their length field, a
//               success with the wrong acknowledge code, in turn)
//   silence     from this request on, answer nothing at all

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gevemu {
struct FaultPlan {
    bool drop = false;
    uint32_t delayMs = 0;
    bool duplicate = false;
    bool wrongId = false;
    bool staleId = false;
    int shortBytes = -1;
    int badCode = -1;
    int status = -1;
    bool foreign = false;
    uint32_t flood = 0;
    uint32_t junk = 0;
    bool silence = false;
};

class FaultScript {
public:
    // False (with a message) for a script that cannot be parsed.
    bool Parse(const std::string& text, uint32_t seed, std::string* error);

    // The plan for the next control request; advances the request count.
    FaultPlan NextControlRequest();
    uint32_t ControlRequestCount() const { return m_count; }

    uint32_t DiscoveryJunk() const { return m_discoveryJunk; }
    uint32_t DiscoveryRepeatMs() const { return m_discoveryRepeatMs; }
    bool DiscoverySilent() const { return m_discoverySilent; }
    bool Silent() const { return m_silent; }

private:
    struct Rule {
        std::string action;
        uint32_t first = 0;
        uint32_t last = 0;   // 0xFFFFFFFF for "*"
        uint32_t every = 0;  // "%K": requests whose number is a multiple of K
        long argument = 0;
    };

    std::vector<Rule> m_rules;
    double m_randomDrop = 0.0;
    std::mt19937 m_random{1};
    uint32_t m_count = 0;
    uint32_t m_discoveryJunk = 0;
    uint32_t m_discoveryRepeatMs = 0;
    bool m_discoverySilent = false;
    bool m_silent = false;
};
}  // namespace gevemu
