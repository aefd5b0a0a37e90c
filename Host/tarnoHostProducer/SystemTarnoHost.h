// The ToF producer's system module: exactly one interface, which covers every network
// adapter of the host and lists only cameras of the tarno family.
#pragma once

#include <GenTLProducerBase/DefaultSystem.h>

namespace ProducerHost {

class CSystemTarnoHost : public CDefaultSystem {
public:
    explicit CSystemTarnoHost(EnumerationInfoPtr psSystemInfo);
    ~CSystemTarnoHost() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void SetPortInfo() override;
    GC_ERROR CreateInterface(uint32_t index, IF_HANDLE* phIface) override;
};

}  // namespace ProducerHost
