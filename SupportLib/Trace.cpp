#include <SupportLib/Trace.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace Util {
namespace Internal {

uint32_t TraceSettingFromText(const char* text, uint32_t defaultValue) {
    if (text == nullptr) return defaultValue;
    // "%i" without its undefined behaviour on overflow: a value beyond long long keeps the default.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 0);
    if (errno == ERANGE || end == p) return defaultValue;
    return static_cast<uint32_t>(static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
}

uint32_t TraceSettingFromEnv(const char* variable, uint32_t defaultValue) {
    return TraceSettingFromText(std::getenv(variable), defaultValue);
}

uint32_t TraceCategories = TraceSettingFromEnv("TRACE_CATEGORIES", DefaultTraceCategories);
uint32_t TraceLevel = TraceSettingFromEnv("TRACE_LEVEL", DefaultTraceLevel);

void Trace(uint32_t, uint32_t, const char*, int, const char*, const std::string& message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local) == nullptr || std::strftime(stamp, sizeof(stamp), "%F %T", &local) == 0) {
        stamp[0] = '\0';
    }
    std::clog << stamp << ": " << message << '\n' << std::flush;
}

}  // namespace Internal
}  // namespace Util
