// The single interface module of the GigE producer: its device list comes from GVCP
// discovery on every IPv4 interface of the host at once. No camera is talked to under
// the module lock (discovery, open, close, the timestamp frequency): one camera that
// does not answer never stalls the calls for the others.
#ifndef INTERFACEGEV_INTERFACEGEV_H
#define INTERFACEGEV_INTERFACEGEV_H

#include <GenTLProducerBase/DefaultInterface.h>

#include "DiscoveryAnswers.h"
#include "gxapi/Enumerator.h"

#include <netinet/in.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

class CDeviceGEV;

class CInterfaceGEV : public CDefaultInterface {
public:
    enum RegTable : uint64_t {
        INTERFACE_REG_GEV_DEVICE_MACADDRESS = 0x5A8,
        INTERFACE_REG_GEV_DEVICE_IPADDRESS = 0x5B0,
        INTERFACE_REG_GEV_DEVICE_SUBNETMASK = 0x5B4
    };

    CInterfaceGEV(EnumerationInfoPtr psInterfaceInfo, GenTLHandle_t hParent);
    ~CInterfaceGEV() override;

    GC_ERROR Initialize() override;
    void Destroy() override;
    GC_ERROR IFUpdateDeviceList(bool8_t* pbChanged, uint64_t iTimeout) override;
    GC_ERROR IFGetDeviceInfo(const char* sDeviceID, DEVICE_INFO_CMD iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                             size_t* piSize) override;
    GC_ERROR IFOpenDevice(const char* sDeviceID, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) override;
    GC_ERROR DevClose(const char* sDeviceID) override;
    GC_ERROR WritePort(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;
    void SetPortInfo() override;
    GC_ERROR CreateDevice(uint32_t index, DEVICE_ACCESS_FLAGS iOpenFlags, DEV_HANDLE* phDevice) override;
    // Handles one discovery answer: cameras of the ToF producer's family (CTarnoFamily) and
    // cameras whose model name contains "tof" are left to the ToF producer unless
    // ToFDevicesEnabled().
    virtual void AddDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                           const sockaddr* pInterfaceAddr);
    void DestroyInternal();

    // True when the cameras left to the ToF producer are listed too; decided once per process.
    static bool ToFDevicesEnabled();

protected:
    // Enters one discovery answer in the device list (or refreshes its entry), without the
    // GigE producer's rule on model names: a producer family that makes its own choice of
    // cameras lists them through this.
    void AddListedDevice(const sockaddr* pDeviceAddr, const GEV_DISCOVERY_INFO* pDiscoveryInfo,
                         const sockaddr* pInterfaceAddr);
    // The device module of a listed camera, not yet opened; a producer family gives its own.
    virtual boost::shared_ptr<CDeviceGEV> NewDevice(EnumerationInfoPtr info, DEVICE_ACCESS_FLAGS iOpenFlags);
    bool RegisterSpaceWrite(uint64_t iAddress, const void* pData, size_t iSize) override;
    bool RegisterSpaceRead(uint64_t iAddress, void* pData, size_t iSize) override;
    // Sets the three GigE registers from the record of list entry index, when it is a GigE record.
    bool UpdateGevRegisters(uint32_t index);

    bool m_gxapiInitialized;

private:
    // Marks a camera being opened or closed outside the lock; the mark goes with the object.
    class CBusyMark {
    public:
        CBusyMark(CInterfaceGEV& owner, const std::string& id) : m_owner(owner), m_id(id) {}
        ~CBusyMark();
        CBusyMark(const CBusyMark&) = delete;
        CBusyMark& operator=(const CBusyMark&) = delete;

    private:
        CInterfaceGEV& m_owner;
        std::string m_id;
    };
    bool ListKnown();

    // One discovery at a time: a second one could not bind the port the first one holds.
    std::mutex m_discoveryLock;
    // Cameras being opened or closed (guarded by m_lock): a second open waits for none of it.
    std::set<std::string> m_busy;
};

#endif
