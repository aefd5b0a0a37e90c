#include "GvspTrace.h"

#include "gxapi/GxTrace.h"

#include <cstdarg>
#include <cstdio>

uint32_t g_GvspTraceFlags = 0;
int32_t g_GvspTraceLevel = 0;

void GvspTraceLine(const char* function, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GxTrace("gvsplib (%s): ", function, "%s", text);
}
