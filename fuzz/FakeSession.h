#pragma once
// A consumer session on the fake producer (tests/framework), linked in directly: the
// library initialised, the system, both interfaces, their devices with remote ports and
// data streams opened through the exported functions. Every module handle and port
// handle it reached is listed; the session closes the library when it ends.

#include <GenTLProducerBase/GenTL.h>

#include <string>
#include <vector>

namespace fuzz {
class FakeSession {
public:
    FakeSession() {
        using namespace GenTL;
        if (GCInitLib() != GC_ERR_SUCCESS) return;
        TL_HANDLE hTL = nullptr;
        if (TLOpen(&hTL) != GC_ERR_SUCCESS) return;
        system = hTL;
        ports.push_back(hTL);
        bool8_t changed = 0;
        TLUpdateInterfaceList(hTL, &changed, 0);
        uint32_t numIfaces = 0;
        TLGetNumInterfaces(hTL, &numIfaces);
        for (uint32_t i = 0; i < numIfaces; ++i) {
            IF_HANDLE hIF = nullptr;
            if (TLOpenInterface(hTL, Id(i, hTL, nullptr, nullptr).c_str(), &hIF) != GC_ERR_SUCCESS) continue;
            interfaces.push_back(hIF);
            ports.push_back(hIF);
            IFUpdateDeviceList(hIF, &changed, 0);
            uint32_t numDevices = 0;
            IFGetNumDevices(hIF, &numDevices);
            for (uint32_t d = 0; d < numDevices; ++d) {
                DEV_HANDLE hDev = nullptr;
                if (IFOpenDevice(hIF, Id(d, nullptr, hIF, nullptr).c_str(), DEVICE_ACCESS_CONTROL, &hDev) !=
                    GC_ERR_SUCCESS)
                    continue;
                devices.push_back(hDev);
                ports.push_back(hDev);
                PORT_HANDLE hRemote = nullptr;
                if (DevGetPort(hDev, &hRemote) == GC_ERR_SUCCESS) {
                    remotePorts.push_back(hRemote);
                    ports.push_back(hRemote);
                }
                uint32_t numStreams = 0;
                DevGetNumDataStreams(hDev, &numStreams);
                for (uint32_t s = 0; s < numStreams; ++s) {
                    DS_HANDLE hDS = nullptr;
                    if (DevOpenDataStream(hDev, Id(s, nullptr, nullptr, hDev).c_str(), &hDS) != GC_ERR_SUCCESS)
                        continue;
                    streams.push_back(hDS);
                    ports.push_back(hDS);
                }
            }
        }
    }

    ~FakeSession() { GenTL::GCCloseLib(); }

    FakeSession(const FakeSession&) = delete;
    FakeSession& operator=(const FakeSession&) = delete;

    void* system = nullptr;
    std::vector<void*> interfaces, devices, remotePorts, streams;
    std::vector<void*> ports;  // every handle a port function takes

private:
    static std::string Id(uint32_t index, void* hTL, void* hIF, void* hDev) {
        using namespace GenTL;
        char id[256] = "";
        size_t size = sizeof id;
        if (hTL)
            TLGetInterfaceID(hTL, index, id, &size);
        else if (hIF)
            IFGetDeviceID(hIF, index, id, &size);
        else
            DevGetDataStreamID(hDev, index, id, &size);
        id[sizeof id - 1] = '\0';
        return id;
    }
};
}  // namespace fuzz
