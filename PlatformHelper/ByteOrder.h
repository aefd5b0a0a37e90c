#pragma once
// Big-endian (network order) fields in byte buffers: GVCP and GVSP headers, bootstrap
// register contents and chunk tags are read and written through these, never through
// casts, so unaligned fields are safe.

#include <cstddef>
#include <cstdint>

namespace PlatformHelper {
inline uint16_t LoadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((uint16_t(p[0]) << 8) | p[1]); }

inline uint32_t LoadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    return (uint64_t(LoadBigEndian32(p)) << 32) | LoadBigEndian32(p + 4);
}

inline void StoreBigEndian16(uint16_t value, uint8_t* p) {
    p[0] = uint8_t(value >> 8);
    p[1] = uint8_t(value);
}

inline void StoreBigEndian32(uint32_t value, uint8_t* p) {
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

// The low 'bytes' bytes of value (1 to 8), most significant first.
inline void StoreBigEndian(uint64_t value, uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}
}  // namespace PlatformHelper
