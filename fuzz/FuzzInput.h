#pragma once
// Reads a fuzzer input as a script: fixed-width numbers and byte runs, with zeros once
// the input is used up, so every input is a valid script.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>

namespace fuzz {
// One target's work on one input; always returns 0 (libFuzzer's convention). Faults
// end the process through the sanitizers or FUZZ_CHECK.
int FuzzOne(const uint8_t* data, size_t size);

// Waits until fd is readable, at most ms milliseconds. libFuzzer's time-out checks
// interrupt system calls with signals, so an interrupted wait goes on.
inline bool WaitReadable(int fd, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, left.count() > 0 ? int(left.count()) : 0);
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }
    size_t Remaining() const { return m_size - m_pos; }

    uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
    uint64_t U64() { return U32() | (static_cast<uint64_t>(U32()) << 32); }
    bool Bit() { return (U8() & 1) != 0; }

    // Up to n bytes as they are (fewer at the end of the input).
    std::vector<uint8_t> Bytes(size_t n) {
        n = std::min(n, Remaining());
        std::vector<uint8_t> out(m_data + m_pos, m_data + m_pos + n);
        m_pos += n;
        return out;
    }
    // A run with a one-byte length in front.
    std::vector<uint8_t> Run8() { return Bytes(U8()); }
    // A run with a two-byte length in front, at most max bytes.
    std::vector<uint8_t> Run16(size_t max) { return Bytes(std::min<size_t>(U16(), max)); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};
}  // namespace fuzz

// A property the boundary must keep: abort with the message, so the fuzzer records the
// input as a crash.
#define FUZZ_CHECK(cond)                                                                       \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fprintf(stderr, "%s:%d: FUZZ_CHECK failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
