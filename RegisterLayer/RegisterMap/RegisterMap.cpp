#include <RegisterMap/RegisterMap.h>

namespace register_layer {

void RegisterMap::addRegister(RegisterPtr reg) {
    if (!reg) return;
    emplace(reg->address(), std::move(reg));
}

RegisterPtr RegisterMap::findRegister(uint64_t address) const {
    const auto exact = find(address);
    if (exact != end() && exact->second) return exact->second;
    // Only registers starting at or below the address can cover it; the first covering one
    // in ascending order wins. Written as a difference so that no end address wraps.
    const auto last = upper_bound(address);
    for (auto it = begin(); it != last; ++it) {
        if (it->second && address - it->first < it->second->size()) return it->second;
    }
    return RegisterPtr();
}

bool RegisterMap::write(uint64_t address, const void* data, size_t len) {
    const RegisterPtr reg = findRegister(address);
    if (!reg) return false;
    return reg->write(data, len, address - reg->address());
}

bool RegisterMap::read(uint64_t address, void* data, size_t len) {
    const RegisterPtr reg = findRegister(address);
    if (!reg) return false;
    return reg->read(data, len, address - reg->address());
}

}  // namespace register_layer
