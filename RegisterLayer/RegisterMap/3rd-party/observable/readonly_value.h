// Raised when a value that an updater drives is set directly.
#ifndef OBSERVABLE_READONLY_VALUE_H
#define OBSERVABLE_READONLY_VALUE_H

#include <stdexcept>

namespace observable {

class readonly_value : public std::runtime_error {
public:
    readonly_value()
        : std::runtime_error("Can't set a value that has an associated updater. These values are readonly.") {}
};

}  // namespace observable

#endif
