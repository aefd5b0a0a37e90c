// The generic GigE producer's system module: exactly one interface, which covers every
// network adapter of the host.
#ifndef PRODUCERGIGE_SYSTEMGEV_H
#define PRODUCERGIGE_SYSTEMGEV_H

#include <GenTLProducerBase/DefaultSystem.h>

class CSystemGEV : public CDefaultSystem {
public:
    explicit CSystemGEV(EnumerationInfoPtr psSystemInfo);
    ~CSystemGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void SetPortInfo() override;
    GC_ERROR CreateInterface(uint32_t index, IF_HANDLE* phIface) override;
};

#endif
