// A small GenTL consumer: lists the cameras a producer finds and shows a few of their
// registers; with --frames it acquires from the first camera.
#include "GenTLLoader/GenTLLoader.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

const int32_t cDeviceInfoIpAddress = 38645;

struct Options {
    std::string producer;
    bool list = true;
    uint64_t discoveryTimeout_ms = 1000;
};

void Usage(const char* self) {
    std::fprintf(stderr, "usage: %s <producer.cti> [--timeout ms]\n", self);
}

std::string LastError(CGenTLLoader& g) {
    GC_ERROR code = 0;
    char text[512] = {0};
    size_t size = sizeof(text);
    g.GCGetLastError(&code, text, &size);
    return std::to_string(code) + " " + text;
}

bool Check(CGenTLLoader& g, GC_ERROR rc, const char* what) {
    if (rc == GC_ERR_SUCCESS) return true;
    std::fprintf(stderr, "%s failed: %d (%s)\n", what, rc, LastError(g).c_str());
    return false;
}

std::string DeviceText(CGenTLLoader& g, IF_HANDLE hIF, const char* id, DEVICE_INFO_CMD cmd) {
    INFO_DATATYPE type = 0;
    char text[512] = {0};
    size_t size = sizeof(text);
    if (g.IFGetDeviceInfo(hIF, id, cmd, &type, text, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING) {
        return "?";
    }
    return text;
}

// A few bootstrap registers every GigE Vision camera has.
void ShowRegisters(CGenTLLoader& g, PORT_HANDLE hPort) {
    const struct {
        uint64_t address;
        const char* name;
    } regs[] = {{0x0000, "Version"},
                {0x0004, "Device mode"},
                {0x0934, "GVCP capability"},
                {0x0938, "Heartbeat timeout (ms)"},
                {0x0A00, "Control channel privilege"},
                {0x0D04, "Stream channel packet size"}};
    for (const auto& r : regs) {
        uint8_t raw[4] = {0, 0, 0, 0};
        size_t size = sizeof(raw);
        const GC_ERROR rc = g.GCReadPort(hPort, r.address, raw, &size);
        if (rc != GC_ERR_SUCCESS) {
            std::printf("    %-28s 0x%04" PRIx64 "  error %d\n", r.name, r.address, rc);
            continue;
        }
        // The remote device's registers arrive as the camera stores them: big-endian.
        const uint32_t value = (uint32_t(raw[0]) << 24) | (uint32_t(raw[1]) << 16) | (uint32_t(raw[2]) << 8) | raw[3];
        std::printf("    %-28s 0x%04" PRIx64 "  0x%08x (%u)\n", r.name, r.address, value, value);
    }
    size_t size = 0;
    if (g.GCGetPortURL(hPort, nullptr, &size) == GC_ERR_SUCCESS && size > 0) {
        std::vector<char> url(size, '\0');
        if (g.GCGetPortURL(hPort, url.data(), &size) == GC_ERR_SUCCESS) {
            std::printf("    %-28s %s\n", "Description URL", url.data());
        }
    }
}

int ListCameras(CGenTLLoader& g, const Options& o) {
    TL_HANDLE hTL = nullptr;
    if (!Check(g, g.TLOpen(&hTL), "TLOpen")) return 1;
    if (!Check(g, g.TLUpdateInterfaceList(hTL, nullptr, 0), "TLUpdateInterfaceList")) return 1;
    char ifId[256] = {0};
    size_t size = sizeof(ifId);
    if (!Check(g, g.TLGetInterfaceID(hTL, 0, ifId, &size), "TLGetInterfaceID")) return 1;
    IF_HANDLE hIF = nullptr;
    if (!Check(g, g.TLOpenInterface(hTL, ifId, &hIF), "TLOpenInterface")) return 1;
    if (!Check(g, g.IFUpdateDeviceList(hIF, nullptr, o.discoveryTimeout_ms), "IFUpdateDeviceList")) return 1;
    uint32_t count = 0;
    if (!Check(g, g.IFGetNumDevices(hIF, &count), "IFGetNumDevices")) return 1;
    std::printf("%u camera(s) on interface '%s'\n", count, ifId);
    for (uint32_t i = 0; i < count; ++i) {
        char id[512] = {0};
        size = sizeof(id);
        if (!Check(g, g.IFGetDeviceID(hIF, i, id, &size), "IFGetDeviceID")) continue;
        std::printf("[%u] %s\n", i, id);
        std::printf("    %-28s %s\n", "Vendor", DeviceText(g, hIF, id, DEVICE_INFO_VENDOR).c_str());
        std::printf("    %-28s %s\n", "Model", DeviceText(g, hIF, id, DEVICE_INFO_MODEL).c_str());
        std::printf("    %-28s %s\n", "Serial number", DeviceText(g, hIF, id, DEVICE_INFO_SERIAL_NUMBER).c_str());
        std::printf("    %-28s %s\n", "Version", DeviceText(g, hIF, id, DEVICE_INFO_VERSION).c_str());
        std::printf("    %-28s %s\n", "IP address", DeviceText(g, hIF, id, cDeviceInfoIpAddress).c_str());
        DEV_HANDLE hDev = nullptr;
        if (!Check(g, g.IFOpenDevice(hIF, id, DEVICE_ACCESS_READONLY, &hDev), "IFOpenDevice")) continue;
        PORT_HANDLE hPort = nullptr;
        if (Check(g, g.DevGetPort(hDev, &hPort), "DevGetPort")) {
            ShowRegisters(g, hPort);
        }
        Check(g, g.DevClose(hDev), "DevClose");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(argv[0]);
        return 2;
    }
    Options o;
    o.producer = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc) {
            o.discoveryTimeout_ms = std::strtoull(argv[++i], nullptr, 0);
        } else {
            Usage(argv[0]);
            return 2;
        }
    }
    CGenTLLoader g;
    if (!g.Load(o.producer)) {
        std::fprintf(stderr, "cannot load %s: %s\n", o.producer.c_str(), g.Error().c_str());
        return 1;
    }
    if (!Check(g, g.GCInitLib(), "GCInitLib")) return 1;
    const int rc = ListCameras(g, o);
    g.GCCloseLib();
    return rc;
}
