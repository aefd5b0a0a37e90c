// Remote device port of a GigE Vision camera: GCReadPort and GCWritePort become GVCP
// register and memory transactions, and the port publishes the camera's own GenApi
// description, located through the camera's First URL register.
#ifndef INTERFACEGEV_CAMERADEVICEPORTGEV_H
#define INTERFACEGEV_CAMERADEVICEPORTGEV_H

#include <GenTLProducerBase/DefaultPort.h>

#include "gxapi/ControlChannel.h"
#include "gxapi/GxTypes.h"

#include <cstdint>
#include <string>

class CCameraDevicePortGEV : public CDefaultPort<IPort> {
public:
    // A pseudo address answered by the port itself.
    static constexpr uint64_t cBadModeAddress = 0xF378751A;
    // The camera's heartbeat timeout register.
    static constexpr uint64_t cHeartbeatAddress = 0x938;
    static constexpr uint32_t cFirstUrlAddress = 0x200;
    static constexpr size_t cFirstUrlSize = 512;

    // The location of the camera's description as its First URL gives it.
    struct FirstUrl {
        std::string extension;  // with its dot, e.g. ".xml" or ".zip"
        uint64_t address = 0;
        uint64_t length = 0;  // as advertised, not rounded
    };

    CCameraDevicePortGEV(Gx::ControlChannel* pControlChannel, EnumerationInfoPtr psDeviceInfo,
                         DEVICE_ACCESS_STATUS_LIST nAccessStatus);
    ~CCameraDevicePortGEV() override;

    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    GC_ERROR ReadPort(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    GC_ERROR Initialize() override;
    void SetPortInfo() override;
    void Destroy() override;

    // Legacy: 4-byte accesses are register transactions with the bytes as on the wire;
    // standard: every access is a memory transaction.
    void UseStandardEndianessMechanism(bool bOn);

    // Parses "local:[///]<file>.<ext>;<address>;<length>[?SchemaVersion=...]" (scheme in
    // any letter case, numbers hexadecimal). False for any other form.
    static bool ParseFirstUrl(const std::string& url, FirstUrl* pResult);

protected:
    GC_ERROR ReadCamera(uint64_t iAddress, void* pBuffer, size_t size);
    GC_ERROR TransportFailure(GXSTATUS status);

    bool m_bUseSchema1LittleEndianHack;
    Gx::ControlChannel* m_pControlChannel;
    EnumerationInfoPtr m_psDeviceInfo;
    DEVICE_ACCESS_STATUS_LIST m_nAccessStatus;
    bool m_isBadMode;
    // The camera's description as advertised: reads never go past its end, because
    // some cameras fail on reads beyond their file.
    uint64_t m_xmlAddress;
    uint64_t m_xmlLength;
};

// False when the text has no ':'; otherwise the text before and after the first ':'.
bool SplitUrl(const std::string& url, std::string& first, std::string& second);
// The text starts with "local" in any letter case.
bool IsLocalUrl(const std::string& s);

#endif
