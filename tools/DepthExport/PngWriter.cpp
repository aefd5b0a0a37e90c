#include "DepthExport/PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace DepthExport {

namespace {

// libpng reports errors by a long jump back to the setjmp in Write; warnings are dropped.
void PngWarning(png_structp, png_const_charp) {}

struct SWriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~SWriteStruct() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

}  // namespace

bool CPngWriter::WriteGray16(const std::string& path, uint32_t width, uint32_t height, const uint16_t* samples) {
    std::vector<uint8_t> bigEndian(size_t(width) * height * 2);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        bigEndian[2 * i] = uint8_t(samples[i] >> 8);
        bigEndian[2 * i + 1] = uint8_t(samples[i]);
    }
    return Write(path, width, height, 16, PNG_COLOR_TYPE_GRAY, bigEndian.data(), size_t(width) * 2);
}

bool CPngWriter::WriteRgb8(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb) {
    return Write(path, width, height, 8, PNG_COLOR_TYPE_RGB, rgb, size_t(width) * 3);
}

bool CPngWriter::Write(const std::string& path, uint32_t width, uint32_t height, int bitDepth, int colourType,
                       const uint8_t* rows, size_t rowBytes) {
    if (width == 0 || height == 0 || rows == nullptr) return false;
    // Everything with a destructor exists before setjmp, so a long jump skips none.
    std::vector<png_bytep> rowPointers(height);
    for (uint32_t y = 0; y < height; ++y) rowPointers[y] = const_cast<png_bytep>(rows + size_t(y) * rowBytes);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return false;
    SWriteStruct s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_init_io(s.png, file.get());
    png_set_IHDR(s.png, s.info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s.png, s.info);
    png_write_image(s.png, rowPointers.data());
    png_write_end(s.png, nullptr);
    return std::fclose(file.release()) == 0;
}

}  // namespace DepthExport
