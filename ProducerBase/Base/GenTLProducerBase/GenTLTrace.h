// The GenTL trace: category mask and level from the environment, one line per call.
#ifndef GENTLPRODUCERBASE_GENTLTRACE_H
#define GENTLPRODUCERBASE_GENTLTRACE_H

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <string>

extern uint32_t GenTLTraceFlags;
extern uint32_t GenTLTraceLevel;

// Callers test the flags and level themselves; this writes one line to standard error.
void GenTLTrace(const char* Format, ...) __attribute__((format(printf, 1, 2)));

// True when a trace line of the category at a level above minLevelExclusive is wanted.
inline bool GenTLTraceOn(uint32_t category, uint32_t minLevelExclusive) {
    return (GenTLTraceFlags & category) != 0 && GenTLTraceLevel > minLevelExclusive;
}

unsigned int FlagsFromEnvVar(const char* var, unsigned int defaultValue);

enum PathSplitFlags : uint32_t { AbsolutePath = 1, ParentDirectory = 2, FileName = 3 };
std::string GetLibraryName(PathSplitFlags eSplitFlag);

inline std::string MsgComposer(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string MsgComposer(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    buffer[sizeof(buffer) - 1] = '\0';
    return std::string(buffer);
}

#endif
