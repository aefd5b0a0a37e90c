// The support trace: one time-stamped line per call on the standard log stream, gated by a
// category mask and a level that the environment sets when the library is loaded.
#ifndef SUPPORTLIB_TRACE_H
#define SUPPORTLIB_TRACE_H

#include <cstdint>
#include <string>

namespace Util {
namespace Internal {

constexpr uint32_t DefaultTraceCategories = 0xFFFFFB97u;
constexpr uint32_t DefaultTraceLevel = 4u;

// From TRACE_CATEGORIES and TRACE_LEVEL, read once while static objects are initialised.
extern uint32_t TraceCategories;
extern uint32_t TraceLevel;

// One setting as "%i" reads it (decimal, 0x hexadecimal, leading-0 octal, optional sign),
// taken as unsigned 32 bits; null or unreadable text gives the default.
uint32_t TraceSettingFromText(const char* text, uint32_t defaultValue);
uint32_t TraceSettingFromEnv(const char* variable, uint32_t defaultValue);

// True when a line of this category bit and level is wanted.
inline bool TraceOn(uint32_t category, uint32_t level) {
    return (TraceCategories & category) != 0 && TraceLevel >= level;
}

// Writes "YYYY-MM-DD HH:MM:SS: message" to std::clog. Filters nothing: the caller gates.
void Trace(uint32_t level, uint32_t category, const char* file, int line, const char* function,
           const std::string& message);

}  // namespace Internal
}  // namespace Util

// Builds the message only when the line is wanted.
#define UTIL_TRACE(level, category, message)                                                       \
    do {                                                                                           \
        if (::Util::Internal::TraceOn((category), (level)))                                        \
            ::Util::Internal::Trace((level), (category), __FILE__, __LINE__, __func__, (message)); \
    } while (0)

#endif
