#pragma once
// PNG files through libpng: 16-bit grayscale (range maps, sample values kept exactly) and
// 8-bit RGB (previews).
#include <cstddef>
#include <cstdint>
#include <string>

namespace DepthExport {

class CPngWriter {
public:
    // width x height samples in host byte order, row-major; PNG stores them big-endian.
    static bool WriteGray16(const std::string& path, uint32_t width, uint32_t height, const uint16_t* samples);
    // width x height pixels of three bytes (red, green, blue), row-major.
    static bool WriteRgb8(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb);

private:
    static bool Write(const std::string& path, uint32_t width, uint32_t height, int bitDepth, int colourType,
                      const uint8_t* rows, size_t rowBytes);
};

}  // namespace DepthExport
