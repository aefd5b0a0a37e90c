// The ToF producer's system module: exactly one interface, which covers every network
// adapter of the host and lists only cameras of the tarno family.
#pragma once

#include <SystemGEV.h>

namespace ProducerHost {

class CSystemTarnoHost : public CSystemGEV {
public:
    explicit CSystemTarnoHost(EnumerationInfoPtr psSystemInfo);

    void SetPortInfo() override;

protected:
    // The family-filtered interface.
    boost::shared_ptr<CInterfaceGEV> NewInterface(EnumerationInfoPtr info) override;
};

}  // namespace ProducerHost
