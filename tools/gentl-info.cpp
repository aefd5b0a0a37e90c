// Loads a GenTL producer as a consumer would and prints what it says about itself.
#include "GenTLLoader/GenTLLoader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace GenTL;

namespace {

std::string LastErrorText(CGenTLLoader& gentl) {
    GC_ERROR code = 0;
    size_t size = 0;
    if (gentl.GCGetLastError(&code, nullptr, &size) != GC_ERR_SUCCESS) {
        return "?";
    }
    std::vector<char> text(size + 1, '\0');
    gentl.GCGetLastError(&code, text.data(), &size);
    return std::to_string(code) + " " + text.data();
}

void PrintInfo(CGenTLLoader& gentl, const char* name, TL_INFO_CMD cmd) {
    INFO_DATATYPE type = 0;
    size_t size = 0;
    GC_ERROR rc = gentl.GCGetInfo(cmd, &type, nullptr, &size);
    if (rc != GC_ERR_SUCCESS) {
        std::printf("  %-24s error %d (%s)\n", name, rc, LastErrorText(gentl).c_str());
        return;
    }
    std::vector<uint8_t> value(size + 1, 0);
    rc = gentl.GCGetInfo(cmd, &type, value.data(), &size);
    if (rc != GC_ERR_SUCCESS) {
        std::printf("  %-24s error %d (%s)\n", name, rc, LastErrorText(gentl).c_str());
        return;
    }
    switch (type) {
        case INFO_DATATYPE_STRING:
            std::printf("  %-24s \"%s\"\n", name, reinterpret_cast<const char*>(value.data()));
            break;
        case INFO_DATATYPE_INT32: {
            int32_t v = 0;
            std::memcpy(&v, value.data(), sizeof(v));
            std::printf("  %-24s %" PRId32 "\n", name, v);
            break;
        }
        case INFO_DATATYPE_UINT32: {
            uint32_t v = 0;
            std::memcpy(&v, value.data(), sizeof(v));
            std::printf("  %-24s %" PRIu32 "\n", name, v);
            break;
        }
        default:
            std::printf("  %-24s (type %d, %zu bytes)\n", name, type, size);
    }
}

std::string PortText(CGenTLLoader& gentl, PORT_HANDLE hPort, PORT_INFO_CMD cmd) {
    INFO_DATATYPE type = 0;
    char text[512] = {0};
    size_t size = sizeof(text);
    if (gentl.GCGetPortInfo(hPort, cmd, &type, text, &size) != GC_ERR_SUCCESS || type != INFO_DATATYPE_STRING)
        return "?";
    return text;
}

// The system module and its interfaces. Listing interfaces sends nothing on the network;
// only a device list update would.
void PrintSystem(CGenTLLoader& gentl) {
    TL_HANDLE hTL = nullptr;
    if (gentl.TLOpen(&hTL) != GC_ERR_SUCCESS) {
        std::printf("  %-24s error (%s)\n", "TLOpen", LastErrorText(gentl).c_str());
        return;
    }
    std::printf("System module\n");
    std::printf("  %-24s \"%s\"\n", "PORT_INFO_ID", PortText(gentl, hTL, PORT_INFO_ID).c_str());
    std::printf("  %-24s \"%s\"\n", "PORT_INFO_MODEL", PortText(gentl, hTL, PORT_INFO_MODEL).c_str());
    std::printf("  %-24s \"%s\"\n", "PORT_INFO_VERSION", PortText(gentl, hTL, PORT_INFO_VERSION).c_str());
    size_t size = 0;
    if (gentl.GCGetPortURL(hTL, nullptr, &size) == GC_ERR_SUCCESS && size > 0) {
        std::vector<char> url(size, '\0');
        if (gentl.GCGetPortURL(hTL, url.data(), &size) == GC_ERR_SUCCESS)
            std::printf("  %-24s %s\n", "Description URL", url.data());
    }
    uint32_t count = 0;
    if (gentl.TLUpdateInterfaceList(hTL, nullptr, 0) == GC_ERR_SUCCESS &&
        gentl.TLGetNumInterfaces(hTL, &count) == GC_ERR_SUCCESS) {
        for (uint32_t i = 0; i < count; ++i) {
            char id[256] = {0};
            size = sizeof(id);
            if (gentl.TLGetInterfaceID(hTL, i, id, &size) == GC_ERR_SUCCESS)
                std::printf("  %-24s \"%s\"\n", ("Interface " + std::to_string(i)).c_str(), id);
        }
    }
    gentl.TLClose(hTL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <producer.cti>\n", argv[0]);
        return 2;
    }
    CGenTLLoader gentl;
    if (!gentl.Load(argv[1])) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], gentl.Error().c_str());
        return 1;
    }
    const GC_ERROR rc = gentl.GCInitLib();
    if (rc != GC_ERR_SUCCESS) {
        std::fprintf(stderr, "GCInitLib failed: %d\n", rc);
        return 1;
    }
    std::printf("%s\n", argv[1]);
    static const struct {
        const char* name;
        TL_INFO_CMD cmd;
    } commands[] = {{"TL_INFO_ID", TL_INFO_ID},
                    {"TL_INFO_VENDOR", TL_INFO_VENDOR},
                    {"TL_INFO_MODEL", TL_INFO_MODEL},
                    {"TL_INFO_VERSION", TL_INFO_VERSION},
                    {"TL_INFO_TLTYPE", TL_INFO_TLTYPE},
                    {"TL_INFO_NAME", TL_INFO_NAME},
                    {"TL_INFO_PATHNAME", TL_INFO_PATHNAME},
                    {"TL_INFO_DISPLAYNAME", TL_INFO_DISPLAYNAME},
                    {"TL_INFO_CHAR_ENCODING", TL_INFO_CHAR_ENCODING},
                    {"TL_INFO_GENTL_VER_MAJOR", TL_INFO_GENTL_VER_MAJOR},
                    {"TL_INFO_GENTL_VER_MINOR", TL_INFO_GENTL_VER_MINOR}};
    for (const auto& c : commands) {
        PrintInfo(gentl, c.name, c.cmd);
    }
    std::printf("  %-24s %s\n", "GCGetLastError", LastErrorText(gentl).c_str());
    PrintSystem(gentl);
    return gentl.GCCloseLib() == GC_ERR_SUCCESS ? 0 : 1;
}
