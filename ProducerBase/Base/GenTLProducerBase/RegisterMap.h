// Register space of one module: byte blocks keyed by start address, with access rights
// and an optional register-space callback.
#ifndef GENTLPRODUCERBASE_REGISTERMAP_H
#define GENTLPRODUCERBASE_REGISTERMAP_H

#include <stdexcept>
#include <string>

class CRegisterMap {
public:
    // Thrown by external access to an entry that lacks the needed right.
    class access_error : public std::runtime_error {
    public:
        explicit access_error(const std::string& what) : std::runtime_error(what) {}
    };
};

#endif
