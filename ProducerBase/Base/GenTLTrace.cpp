#include <GenTLProducerBase/GenTLTrace.h>

#include <dlfcn.h>
#include <libgen.h>
#include <limits.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

unsigned int FlagsFromEnvVar(const char* var, unsigned int defaultValue) {
    const char* text = std::getenv(var);
    if (text == nullptr) {
        return defaultValue;
    }
    // Like "%i" (decimal, 0x hexadecimal, leading-0 octal, optional sign) but without its
    // undefined behaviour: a value that does not fit a long long keeps the default.
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits))) {
        return defaultValue;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(p, &end, 0);
    if (errno == ERANGE || end == p) {
        return defaultValue;
    }
    return static_cast<unsigned int>(static_cast<unsigned long long>(value) & 0xFFFFFFFFull);
}

uint32_t GenTLTraceFlags = FlagsFromEnvVar("GENTL_TRACE_FLAGS", 0xFFFFFBFDu);
uint32_t GenTLTraceLevel = FlagsFromEnvVar("GENTL_TRACE_LEVEL", 3u);

void GenTLTrace(const char* Format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, Format);
    vsnprintf(buffer, sizeof(buffer), Format, args);
    va_end(args);
    buffer[sizeof(buffer) - 1] = '\0';
    std::fputs(buffer, stderr);
    std::fputc('\n', stderr);
}

namespace {
// The file mapped at address in this process, from /proc/self/maps; empty when unknown.
std::string MappedFileOf(uintptr_t address) {
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return std::string();
    std::string result;
    char line[PATH_MAX + 256];
    while (std::fgets(line, sizeof(line), maps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        if (std::sscanf(line, "%lx-%lx", &start, &end) != 2 || address < start || address >= end) continue;
        const char* slash = std::strchr(line, '/');
        if (slash != nullptr) {
            result.assign(slash);
            while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
        }
        break;
    }
    std::fclose(maps);
    return result;
}
}  // namespace

std::string GetLibraryName(PathSplitFlags eSplitFlag) {
    Dl_info info;
    std::memset(&info, 0, sizeof(info));
    if (dladdr(reinterpret_cast<void*>(&GetLibraryName), &info) == 0 || info.dli_fname == nullptr) {
        if (GenTLTraceOn(0x004, 1)) {
            const char* err = dlerror();
            GenTLTrace("dladdr failed: %s", err != nullptr ? err : "unknown");
        }
        return std::string();
    }
    // The loader reports the path as the consumer gave it, possibly relative to a working
    // directory that has changed since; the kernel's map of this process knows the real file.
    std::string path = info.dli_fname;
    if (path.empty() || path[0] != '/') {
        std::string mapped = MappedFileOf(reinterpret_cast<uintptr_t>(&GetLibraryName));
        if (!mapped.empty()) {
            path = mapped;
        } else {
            char resolved[PATH_MAX];
            if (realpath(path.c_str(), resolved) != nullptr) path = resolved;
        }
    }
    std::vector<char> copy(path.begin(), path.end());
    copy.push_back('\0');
    switch (eSplitFlag) {
        case FileName:
            return std::string(basename(copy.data()));
        case ParentDirectory:
            return std::string(dirname(copy.data()));
        case AbsolutePath:
        default:
            return path;
    }
}
