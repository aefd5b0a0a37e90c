// The generic GigE producer's system module: exactly one interface, which covers every
// network adapter of the host. The ToF producer's system is this one with its own names
// and interface module.
#ifndef PRODUCERGIGE_SYSTEMGEV_H
#define PRODUCERGIGE_SYSTEMGEV_H

#include <GenTLProducerBase/DefaultSystem.h>

class CInterfaceGEV;

class CSystemGEV : public CDefaultSystem {
public:
    explicit CSystemGEV(EnumerationInfoPtr psSystemInfo);
    ~CSystemGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR TLUpdateInterfaceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    void SetPortInfo() override;
    GC_ERROR CreateInterface(uint32_t index, IF_HANDLE* phIface) override;

protected:
    // How the one interface is listed: identifier, transport layer type, display name.
    struct InterfaceNames_t {
        const char* id;
        const char* tlType;
        const char* displayName;
    };
    CSystemGEV(EnumerationInfoPtr psSystemInfo, const InterfaceNames_t& interfaceNames);

    // The interface module opened for the one interface; called under the system's lock.
    virtual boost::shared_ptr<CInterfaceGEV> NewInterface(EnumerationInfoPtr info);

private:
    const InterfaceNames_t m_interfaceNames;
};

#endif
