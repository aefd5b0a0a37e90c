// A byte register of a length chosen at construction that stores its own bytes.
#ifndef REGISTERMAP_DYNAMICLENGTHARRAYREGISTER_H
#define REGISTERMAP_DYNAMICLENGTHARRAYREGISTER_H

#include <vector>

#include <observable/value.h>

#include <RegisterMap/IRegister.h>

namespace register_layer {

class DynamicLengthArrayRegister : public IRegister, public observable::value<std::vector<unsigned char>> {
public:
    // Holds length zero bytes until written.
    DynamicLengthArrayRegister(uint64_t address, size_t length);

    // A write of part of the register keeps the other bytes; observers hear of changes only.
    bool write(const void* data, size_t len, uint64_t offset) override;
    bool read(void* data, size_t len, uint64_t offset) const override;
    size_t size() const override { return m_length; }
    uint64_t address() const override { return m_address; }

private:
    uint64_t m_address;
    size_t m_length;
};

}  // namespace register_layer

#endif
