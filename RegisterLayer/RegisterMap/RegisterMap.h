// Registers keyed by start address, serving byte access at any address inside a register.
#ifndef REGISTERMAP_REGISTERMAP_H
#define REGISTERMAP_REGISTERMAP_H

#include <map>

#include <RegisterMap/IRegister.h>
#include <RegisterMap/IRegisterSpace.h>

namespace register_layer {

class RegisterMap : public virtual IRegisterSpace, public std::map<uint64_t, RegisterPtr> {
public:
    // Keeps the first register of an address; a later one of the same address is dropped.
    void addRegister(RegisterPtr reg);

    // False when no register covers the address; otherwise the register's own answer, with
    // the access judged by that register's size alone (never continued into the next one).
    bool write(uint64_t address, const void* data, size_t len) override;
    bool read(uint64_t address, void* data, size_t len) override;

protected:
    // The register starting at the address, else the lowest-starting one that covers it.
    RegisterPtr findRegister(uint64_t address) const;
};

}  // namespace register_layer

#endif
