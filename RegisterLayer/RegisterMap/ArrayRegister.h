// A fixed-length byte register (string registers).
#ifndef REGISTERMAP_ARRAYREGISTER_H
#define REGISTERMAP_ARRAYREGISTER_H

#include <array>
#include <cstring>

#include <RegisterMap/RegisterBase.h>

namespace register_layer {

// A stored value for string registers built without getter and setter.
template <typename ArrayType>
class DefaultStringRegValueProvider {
public:
    ArrayType get() const { return m_value; }
    void set(const ArrayType& value) { m_value = value; }

private:
    ArrayType m_value{};
};

template <typename T, size_t N>
class ArrayRegister : public RegisterBase<std::array<T, N>> {
    static_assert(sizeof(T) == 1, "a byte register holds bytes");

public:
    using value_type = std::array<T, N>;
    using typename RegisterBase<value_type>::getter_type;
    using typename RegisterBase<value_type>::setter_type;

    ArrayRegister(uint64_t address, getter_type getter, setter_type setter) : RegisterBase<value_type>(address) {
        this->setValueProvider(std::move(getter), std::move(setter));
    }

    size_t size() const override { return N; }

    bool read(void* data, size_t len, uint64_t offset) const override {
        if (!detail::fitsInside(len, offset, N)) {
            detail::traceArrayReadRefused(len, this->m_address + offset, N);
            return false;
        }
        value_type value{};
        if (!this->fetch(value)) return false;
        if (len > 0) std::memcpy(data, value.data() + offset, len);
        return true;
    }

    // A write of part of the register is read-modify-write: the bytes outside the written
    // range keep their current content, and the write fails when that cannot be read.
    bool write(const void* data, size_t len, uint64_t offset) override {
        if (len == 0) {
            detail::traceEmptyWriteRefused(this->m_address + offset);
            return false;
        }
        if (!detail::fitsInside(len, offset, N)) {
            detail::traceArrayWriteRefused(len, this->m_address + offset, N);
            return false;
        }
        value_type value{};
        if (len < N && !this->fetch(value)) return false;
        std::memcpy(value.data() + offset, data, len);
        return this->set(value);
    }

private:
    DefaultStringRegValueProvider<value_type> m_defaultValueProvider;
};

}  // namespace register_layer

#endif
