#pragma once
// Diagnostic lines of the reassembly layer, prefixed "gvsplib (<function>): ".
// Gated by a mask and level of their own that nothing sets, so they stay
// silent unless a developer raises them in a debugger.

#include <cstdint>

extern uint32_t g_GvspTraceFlags;
extern int32_t g_GvspTraceLevel;

constexpr int32_t GVSP_TRACE_FAILURE = 1;
constexpr int32_t GVSP_TRACE_WARNING = 2;
constexpr int32_t GVSP_TRACE_DETAIL = 4;

void GvspTraceLine(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

#define GVSP_TRACE(threshold, ...)                                                                                \
    do {                                                                                                          \
        if ((g_GvspTraceFlags & 1u) != 0 && g_GvspTraceLevel > (threshold)) GvspTraceLine(__func__, __VA_ARGS__); \
    } while (0)
