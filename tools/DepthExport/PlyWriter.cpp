#include "DepthExport/PlyWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace DepthExport {

std::string CPlyWriter::Header(size_t vertices) {
    return "ply\n"
           "format binary_little_endian 1.0\n"
           "comment written by gentl-grab\n"
           "element vertex " +
           std::to_string(vertices) +
           "\n"
           "property float x\n"
           "property float y\n"
           "property float z\n"
           "end_header\n";
}

std::vector<float> CPlyWriter::ValidPoints(const float* xyz, size_t count, const uint8_t* valid) {
    std::vector<float> out;
    out.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const float* p = xyz + 3 * i;
        if (valid && valid[i] == 0) continue;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f) continue;
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

bool CPlyWriter::Write(const std::string& path, const std::vector<float>& xyz) {
    if (xyz.size() % 3 != 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    const std::string header = Header(xyz.size() / 3);
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
    // Little-endian whatever the host's order is.
    std::vector<uint8_t> bytes(xyz.size() * 4);
    for (size_t i = 0; i < xyz.size(); ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &xyz[i], 4);
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(bits >> (8 * b));
    }
    ok = ok && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size());
    return std::fclose(file.release()) == 0 && ok;
}

}  // namespace DepthExport
