// Remote device port of a ToF camera: presents the host description "RemoteDevice.xml"
// at 0xC00C0000 instead of the camera's own file and serves the host register table
// first; the camera answers only where no host register lies.
#pragma once

#include "CameraDevicePortGEV.h"
#include "HostPortRouter.h"
#include "TarnoRegisters.h"

#include <memory>

namespace ProducerHost {

class CCameraDevicePortTarnoHost : public CCameraDevicePortGEV {
public:
    static constexpr uint64_t cHostDescriptionAddress = 0xC00C0000;

    CCameraDevicePortTarnoHost(Gx::ControlChannel* pControlChannel, EnumerationInfoPtr psDeviceInfo,
                               DEVICE_ACCESS_STATUS_LIST nAccessStatus);
    ~CCameraDevicePortTarnoHost() override;

    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    GC_ERROR Initialize() override;
    void SetPortInfo() override;
    void Destroy() override;

    // The host register table; empty until Initialize built it.
    RegMapPtr GetRegMap() const { return m_ptrRegMap; }
    // The register layer has no lock of its own: whoever reads the host table beside the
    // consumer's port accesses (the stream reading the intrinsics) holds this one.
    scoped_lock LockRegisters() const { return scoped_lock(m_lock); }

protected:
    // Builds the host table over the camera (its description downloaded and parsed).
    virtual GC_ERROR ConfigureRegMap();

    RegMapPtr m_ptrRegMap;
    std::unique_ptr<CHostPortRouter> m_pRouter;
};

}  // namespace ProducerHost
