// One register of the host register space: byte access at an offset inside it.
#ifndef REGISTERMAP_IREGISTER_H
#define REGISTERMAP_IREGISTER_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace register_layer {

class IRegister : public std::enable_shared_from_this<IRegister> {
public:
    virtual ~IRegister() = default;
    // Writes len bytes from data at byte offset inside the register. False when refused or failed.
    virtual bool write(const void* data, size_t len, uint64_t offset) = 0;
    // Copies len bytes from byte offset of the register into data. False when refused or failed;
    // data is then untouched.
    virtual bool read(void* data, size_t len, uint64_t offset) const = 0;
    virtual size_t size() const = 0;
    virtual uint64_t address() const = 0;
};

using RegisterPtr = std::shared_ptr<IRegister>;

}  // namespace register_layer

#endif
