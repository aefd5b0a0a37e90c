// Byte access at absolute addresses of a register space.
#ifndef REGISTERMAP_IREGISTERSPACE_H
#define REGISTERMAP_IREGISTERSPACE_H

#include <cstddef>
#include <cstdint>

namespace register_layer {

class IRegisterSpace {
public:
    virtual ~IRegisterSpace() = default;
    virtual bool write(uint64_t address, const void* data, size_t len) = 0;
    virtual bool read(uint64_t address, void* data, size_t len) = 0;
};

}  // namespace register_layer

#endif
