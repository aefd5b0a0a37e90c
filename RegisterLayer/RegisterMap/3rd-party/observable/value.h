// A value that notifies its observers when it changes.
#ifndef OBSERVABLE_VALUE_H
#define OBSERVABLE_VALUE_H

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "readonly_value.h"
#include "subject.h"
#include "value_updater.h"

namespace observable {

template <typename ValueType, typename EqualityComparator = std::equal_to<ValueType>>
class value {
public:
    using value_type = ValueType;

    value() = default;
    explicit value(ValueType initial) : value_(std::move(initial)) {}
    // The updater drives the value from now on; set() then throws readonly_value.
    explicit value(std::unique_ptr<value_updater<ValueType>> updater)
        : value_(updater->get()), updater_(std::move(updater)) {
        updater_->set_value_notifier([this](const ValueType& v) { assign(v); });
    }
    value(const value&) = delete;
    value& operator=(const value&) = delete;
    ~value() { destroyed.notify(); }

    const ValueType& get() const noexcept { return value_; }

    // Stores and notifies only when the new value differs.
    void set(ValueType new_value) {
        if (updater_) throw readonly_value();
        assign(std::move(new_value));
    }

    // An observer without arguments, or one that takes the new value.
    template <typename Observer>
    unique_subscription subscribe(Observer&& observer) {
        if constexpr (std::is_invocable_v<Observer>) {
            return void_observers_.subscribe(std::forward<Observer>(observer));
        } else {
            return value_observers_.subscribe(std::forward<Observer>(observer));
        }
    }

    // Notified when the value moves (values do not move) and when it is destroyed.
    subject<void()> moved;
    subject<void()> destroyed;

private:
    void assign(ValueType new_value) {
        if (eq_(value_, new_value)) return;
        value_ = std::move(new_value);
        void_observers_.notify();
        value_observers_.notify(value_);
    }

    ValueType value_{};
    EqualityComparator eq_{};
    subject<void()> void_observers_;
    subject<void(const ValueType&)> value_observers_;
    std::unique_ptr<value_updater<ValueType>> updater_;
};

}  // namespace observable

#endif
