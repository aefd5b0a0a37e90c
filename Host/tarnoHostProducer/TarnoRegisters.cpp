#include "TarnoRegisters.h"

#include "RegAccessForwarder.h"
#include "RegisterMapper.h"

#include <GenTLProducerBase/LastError.h>

#include <fmt/format.h>

#include <stdexcept>

namespace ProducerHost {

namespace {

// A register of the list's kind whose getter and setter forward its host address.
template <typename RegisterType>
std::shared_ptr<RegisterType> Forwarded(RegAccessForwarder* forwarder, uint64_t address) {
    using T = typename RegisterType::value_type;
    return std::make_shared<RegisterType>(
        address, [forwarder, address]() { return forwarder->read<T>(address); },
        [forwarder, address](T value) { forwarder->write<T>(address, value); });
}

}  // namespace

TarnoRegisters::TarnoRegisters(std::shared_ptr<RegAccessForwarder> forwarder)
    : m_ptrForwarder(std::move(forwarder))
#define TARNO_REGISTER(name, address, kind, access, servedBy) \
    , name(Forwarded<kind##Register>(m_ptrForwarder.get(), address))
#include "TarnoRegisterList.def"
#undef TARNO_REGISTER
{
    if (!m_ptrForwarder) throw std::invalid_argument("The host register table needs a register forwarder.");
#define TARNO_REGISTER(name, address, kind, access, servedBy) addRegister(name);
#include "TarnoRegisterList.def"
#undef TARNO_REGISTER
}

TarnoRegisters::~TarnoRegisters() = default;

bool TarnoRegisters::read(uint64_t address, void* data, size_t len) {
    const uint64_t stored = LastErrorStoreCount();
    if (register_layer::RegisterMap::read(address, data, len)) return true;
    if (LastErrorStoreCount() == stored) storeRefusal("read", address, len);
    return false;
}

bool TarnoRegisters::write(uint64_t address, const void* data, size_t len) {
    const uint64_t stored = LastErrorStoreCount();
    if (register_layer::RegisterMap::write(address, data, len)) return true;
    if (LastErrorStoreCount() == stored) storeRefusal("write", address, len);
    return false;
}

void TarnoRegisters::storeRefusal(const char* access, uint64_t address, size_t len) const {
    const register_layer::RegisterPtr reg = findRegister(address);
    if (!reg) {
        SetLastError(GC_ERR_INVALID_ADDRESS, fmt::format("No host register at 0x{:x}.", address).c_str());
        return;
    }
    SetLastError(GC_ERR_INVALID_PARAMETER,
                 fmt::format("Refused to {} {} bytes at 0x{:x}: the host register at 0x{:x} holds {} bytes.", access,
                             len, address, reg->address(), reg->size())
                     .c_str());
}

bool TarnoRegisters::containsDeviceRegister(const std::string& name) const {
    const RegisterMapperPtr mapper = m_ptrForwarder ? m_ptrForwarder->getRegisterMapper() : nullptr;
    return mapper && mapper->knowsDeviceRegister(name);
}

bool TarnoRegisters::containsDeviceRegister(uint64_t address) const {
    const RegisterMapperPtr mapper = m_ptrForwarder ? m_ptrForwarder->getRegisterMapper() : nullptr;
    return mapper && mapper->knowsDeviceRegister(address);
}

bool TarnoRegisters::containsHostRegister(const std::string& name) const {
    const RegisterMapperPtr mapper = m_ptrForwarder ? m_ptrForwarder->getRegisterMapper() : nullptr;
    return mapper && mapper->knowsHostRegister(name);
}

bool TarnoRegisters::containsHostRegister(uint64_t address) const {
    const RegisterMapperPtr mapper = m_ptrForwarder ? m_ptrForwarder->getRegisterMapper() : nullptr;
    return mapper && mapper->knowsHostRegister(address);
}

}  // namespace ProducerHost
