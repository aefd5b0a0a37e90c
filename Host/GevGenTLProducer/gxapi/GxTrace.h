#pragma once
// Transport trace: one line per call on the standard error stream, enabled
// per category by GXAPI_TRACE_FLAGS and by GXAPI_TRACE_LEVEL above a site's
// threshold.

#include <cstdint>

extern uint32_t GxTraceFlags;
extern int32_t GxTraceLevel;

// Trace categories.
constexpr uint32_t GX_TRACE_PLATFORM = 0x1;  // sockets, threads, timers, status texts
constexpr uint32_t GX_TRACE_DISCOVERY = 0x2;
constexpr uint32_t GX_TRACE_CONTROL = 0x4;
constexpr uint32_t GX_TRACE_STREAM = 0x8;
constexpr uint32_t GX_TRACE_MESSAGE = 0x10;

// Site thresholds: a site traces when the level exceeds its threshold.
constexpr int32_t GX_TRACE_FAILURE = 1;
constexpr int32_t GX_TRACE_WARNING = 2;
constexpr int32_t GX_TRACE_PROGRESS = 3;
constexpr int32_t GX_TRACE_DETAIL = 4;

void GxTrace(const char* prefixFormat, const char* prefixArgument, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

namespace GxImp {
// "%i" parse of an environment value: decimal, 0x hexadecimal or 0 octal;
// unset or unparsable gives 0.
int32_t ParseTraceSetting(const char* text);

inline bool TraceEnabled(uint32_t category, int32_t threshold) {
    return (GxTraceFlags & category) != 0 && GxTraceLevel > threshold;
}
}  // namespace GxImp

#define GX_TRACE(category, threshold, ...)                                                        \
    do {                                                                                          \
        if (GxImp::TraceEnabled((category), (threshold))) GxTrace(nullptr, nullptr, __VA_ARGS__); \
    } while (0)
