// A register whose value comes from a getter and goes to a setter, with the last value seen
// kept in a cache and observers told when the value changes.
#ifndef REGISTERMAP_REGISTERBASE_H
#define REGISTERMAP_REGISTERBASE_H

#include <cstring>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

#include <observable/subject.h>

#include <RegisterMap/IRegister.h>
#include <RegisterMap/RegisterTrace.h>

namespace register_layer {

template <typename T, typename Subject = observable::subject<void(const T&)>>
class RegisterBase : public IRegister, public Subject {
    static_assert(std::is_trivially_copyable<T>::value, "register values are compared and copied as bytes");

public:
    using getter_type = std::function<T()>;
    using setter_type = std::function<void(T)>;

    explicit RegisterBase(uint64_t address) : m_address(address), m_currentValue{}, m_isDirty(true) {}

    uint64_t address() const override { return m_address; }

    // The getter's value, also kept in the cache. A failing getter leaves value, cache and
    // dirty flag as they were and returns false.
    bool get(T& value) const {
        T fresh{};
        if (!fetch(fresh)) return false;
        value = fresh;
        return true;
    }

    // Always calls the setter; observers hear of the value only when its bytes differ from
    // the cache (or the cache was never filled), so writing the same NaN twice notifies once.
    // A failing setter returns false and leaves the cache alone; a failing observer does not
    // undo the write.
    bool set(T value) {
        try {
            if (!m_setter) throw std::bad_function_call();
            m_setter(value);
        } catch (const std::exception& e) {
            detail::traceSetterFailure(m_address, e.what());
            return false;
        } catch (...) {
            detail::traceSetterFailure(m_address, nullptr);
            return false;
        }
        if (!m_isDirty && sameBytes(value, m_currentValue)) return true;
        m_currentValue = value;
        m_isDirty = false;
        try {
            this->notify(m_currentValue);
        } catch (const std::exception& e) {
            detail::traceSetterFailure(m_address, e.what());
        } catch (...) {
            detail::traceSetterFailure(m_address, nullptr);
        }
        return true;
    }

    // Replaces both functions; the cache and the dirty flag stay as they are.
    template <typename Getter, typename Setter>
    void setValueProvider(Getter getter, Setter setter) {
        m_getter = getter_type(std::move(getter));
        m_setter = setter_type(std::move(setter));
    }

protected:
    // A register holds bytes: equal bytes are the same value (NaN included, +0 and -0 not).
    static bool sameBytes(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

    // Calls the getter and fills the cache; false (traced) when it throws or is missing.
    bool fetch(T& out) const {
        try {
            if (!m_getter) throw std::bad_function_call();
            out = m_getter();
        } catch (const std::exception& e) {
            detail::traceGetterFailure(m_address, e.what());
            return false;
        } catch (...) {
            detail::traceGetterFailure(m_address, nullptr);
            return false;
        }
        m_currentValue = out;
        m_isDirty = false;
        return true;
    }

    uint64_t m_address;
    mutable T m_currentValue;
    mutable bool m_isDirty;
    getter_type m_getter;
    setter_type m_setter;
};

}  // namespace register_layer

#endif
