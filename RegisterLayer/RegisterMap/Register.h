// A 4-byte scalar register (unsigned int or float), copied in the processor's byte order.
#ifndef REGISTERMAP_REGISTER_H
#define REGISTERMAP_REGISTER_H

#include <cstring>
#include <type_traits>

#include <RegisterMap/RegisterBase.h>

namespace register_layer {

// A stored value for registers built without getter and setter.
template <typename T>
class DefaultValueProvider {
public:
    T get() const { return m_value; }
    void set(T value) { m_value = value; }

private:
    T m_value{};
};

template <typename T>
class Register : public RegisterBase<T> {
    static_assert(sizeof(T) == 4 && std::is_trivially_copyable<T>::value, "a scalar register holds 4 bytes");

public:
    using value_type = T;
    using typename RegisterBase<T>::getter_type;
    using typename RegisterBase<T>::setter_type;

    Register(uint64_t address, getter_type getter, setter_type setter) : RegisterBase<T>(address) {
        this->setValueProvider(std::move(getter), std::move(setter));
    }

    size_t size() const override { return sizeof(T); }

    // The whole value or its tail: offset + len must be exactly 4.
    bool read(void* data, size_t len, uint64_t offset) const override {
        if (!detail::fitsInside(len, offset, sizeof(T)) || offset + len != sizeof(T)) {
            detail::traceScalarReadRefused(len, this->m_address + offset, sizeof(T));
            return false;
        }
        T value{};
        if (!this->fetch(value)) return false;
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (len > 0) std::memcpy(data, bytes + offset, len);
        return true;
    }

    // Only the whole value: a part would have to be completed with bytes the caller never
    // sent, and zeros there would silently change the rest of the value.
    bool write(const void* data, size_t len, uint64_t offset) override {
        if (offset != 0 || len != sizeof(T)) {
            detail::traceScalarWriteRefused(len, this->m_address + offset, sizeof(T));
            return false;
        }
        T value{};
        std::memcpy(&value, data, sizeof(T));
        return this->set(value);
    }

private:
    DefaultValueProvider<T> m_defaultValueProvider;
};

}  // namespace register_layer

#endif
