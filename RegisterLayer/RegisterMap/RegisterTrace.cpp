#include <RegisterMap/RegisterTrace.h>

#include <fmt/printf.h>

#include <SupportLib/Trace.h>

namespace register_layer {
namespace detail {

namespace {
constexpr uint32_t kCategory = 0x04;
constexpr uint32_t kLevel = 2;
}  // namespace

void traceGetterFailure(uint64_t address, const char* what) {
    UTIL_TRACE(kLevel, kCategory,
               what != nullptr ? fmt::sprintf("Failed to read register %08x: %s", address, what)
                               : fmt::sprintf("Failed to read register %08x", address));
}

void traceSetterFailure(uint64_t address, const char* what) {
    UTIL_TRACE(kLevel, kCategory,
               what != nullptr ? fmt::sprintf("Failed to write register %08x: %s", address, what)
                               : fmt::sprintf("Failed to write register %08x", address));
}

void traceScalarReadRefused(size_t len, uint64_t address, size_t registerSize) {
    UTIL_TRACE(
        kLevel, kCategory,
        fmt::sprintf("Size mismatch reading %d bytes from %008x. Register size is %d.", len, address, registerSize));
}

void traceScalarWriteRefused(size_t len, uint64_t address, size_t registerSize) {
    UTIL_TRACE(
        kLevel, kCategory,
        fmt::sprintf("Size mismatch when writing %d bytes to %008x. Register size is %d.", len, address, registerSize));
}

void traceArrayReadRefused(size_t len, uint64_t address, size_t registerSize) {
    UTIL_TRACE(kLevel, kCategory,
               fmt::sprintf("Attempt to read %d bytes from %008x exceeds registers size, which is %d.", len, address,
                            registerSize));
}

void traceArrayWriteRefused(size_t len, uint64_t address, size_t registerSize) {
    UTIL_TRACE(kLevel, kCategory,
               fmt::sprintf("Attempt to write %d bytes to %008x exceeds registers size, which is %d.", len, address,
                            registerSize));
}

void traceEmptyWriteRefused(uint64_t address) {
    UTIL_TRACE(kLevel, kCategory, fmt::sprintf("Refused to write 0 bytes to %08x.", address));
}

}  // namespace detail
}  // namespace register_layer
