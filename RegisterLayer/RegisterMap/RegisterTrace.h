// The register layer's trace lines (support trace, category 0x04, level 2).
#ifndef REGISTERMAP_REGISTERTRACE_H
#define REGISTERMAP_REGISTERTRACE_H

#include <cstddef>
#include <cstdint>

namespace register_layer {
namespace detail {

// what is the exception's text, or null when the exception was not a std::exception.
void traceGetterFailure(uint64_t address, const char* what);
void traceSetterFailure(uint64_t address, const char* what);
// A scalar access of the wrong offset or length; address is start + offset.
void traceScalarReadRefused(size_t len, uint64_t address, size_t registerSize);
void traceScalarWriteRefused(size_t len, uint64_t address, size_t registerSize);
// A byte register access that runs past the register's end; address is start + offset.
void traceArrayReadRefused(size_t len, uint64_t address, size_t registerSize);
void traceArrayWriteRefused(size_t len, uint64_t address, size_t registerSize);
// A write of no bytes.
void traceEmptyWriteRefused(uint64_t address);

// True when offset + len stays within size, computed without wrapping around.
inline bool fitsInside(size_t len, uint64_t offset, size_t size) { return offset <= size && len <= size - offset; }

}  // namespace detail
}  // namespace register_layer

#endif
