#include "GxTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <sys/time.h>

namespace GxImp {
int32_t ParseTraceSetting(const char* text) {
    int value = 0;
    if (!text || std::sscanf(text, "%i", &value) != 1) return 0;
    return value;
}
}  // namespace GxImp

uint32_t GxTraceFlags = static_cast<uint32_t>(GxImp::ParseTraceSetting(std::getenv("GXAPI_TRACE_FLAGS")));
int32_t GxTraceLevel = GxImp::ParseTraceSetting(std::getenv("GXAPI_TRACE_LEVEL"));

void GxTrace(const char* prefixFormat, const char* prefixArgument, const char* format, ...) {
    char message[512];
    int used = 0;
    message[0] = '\0';
    if (prefixFormat) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        used = std::snprintf(message, sizeof message, prefixFormat, prefixArgument);
#pragma GCC diagnostic pop
        if (used < 0) used = 0;
        if (used > static_cast<int>(sizeof message) - 1) used = sizeof message - 1;
    }
    if (used < static_cast<int>(sizeof message) - 1) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message + used, sizeof message - used, format, args);
        va_end(args);
    }

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::fprintf(stderr, "%02d.%02d.%04d %02d:%02d:%02d.%06d %s\n", local.tm_mday, local.tm_mon + 1,
                 local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec),
                 message);
}
