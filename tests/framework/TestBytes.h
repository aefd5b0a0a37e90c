// Byte images of information values, for table-driven expectations.
#ifndef TESTS_FRAMEWORK_TESTBYTES_H
#define TESTS_FRAMEWORK_TESTBYTES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testbytes {

typedef std::vector<uint8_t> Bytes;

inline Bytes Str(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
template <typename T>
Bytes Of(T v) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &v, sizeof(T));
    return b;
}
inline Bytes I32(int32_t v) { return Of(v); }
inline Bytes U32(uint32_t v) { return Of(v); }
inline Bytes U64(uint64_t v) { return Of(v); }
inline Bytes SZ(size_t v) { return Of(v); }
inline Bytes B8(bool v) { return Bytes{uint8_t(v ? 1 : 0)}; }

}  // namespace testbytes

#endif
