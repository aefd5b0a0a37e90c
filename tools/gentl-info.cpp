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
    return gentl.GCCloseLib() == GC_ERR_SUCCESS ? 0 : 1;
}
