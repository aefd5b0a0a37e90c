#pragma once
// The one clock for deadlines and time-outs: monotonic milliseconds, unaffected by
// changes of the wall clock.

#include <cstdint>
#include <time.h>

namespace PlatformHelper {
inline uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
}  // namespace PlatformHelper
