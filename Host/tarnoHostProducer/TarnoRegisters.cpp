#include "TarnoRegisters.h"

#include "RegAccessForwarder.h"
#include "RegisterMapper.h"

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
