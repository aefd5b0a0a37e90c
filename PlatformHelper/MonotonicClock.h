#pragma once
// The one clock for deadlines and time-outs: monotonic milliseconds, unaffected by
// changes of the wall clock.

#include <climits>
#include <cstdint>
#include <time.h>

namespace PlatformHelper {
inline uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The time from now to deadline as a poll timeout: never negative (poll would wait for
// ever) and at most INT_MAX; a longer wait polls again until the deadline.
inline int PollTimeoutMs(uint64_t deadline, uint64_t now) {
    if (now >= deadline) return 0;
    const uint64_t left = deadline - now;
    return left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
}
}  // namespace PlatformHelper
