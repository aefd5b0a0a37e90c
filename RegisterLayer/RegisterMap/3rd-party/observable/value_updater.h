// An external source that drives a value and makes it read-only for everyone else.
#ifndef OBSERVABLE_VALUE_UPDATER_H
#define OBSERVABLE_VALUE_UPDATER_H

#include <functional>

namespace observable {

template <typename ValueType>
class value_updater {
public:
    virtual ~value_updater() = default;
    // The updater calls the notifier with every new value.
    virtual void set_value_notifier(const std::function<void(const ValueType&)>& notifier) = 0;
    virtual ValueType get() const = 0;
};

}  // namespace observable

#endif
