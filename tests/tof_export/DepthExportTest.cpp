// The depth file writers: PLY header and bytes exact, PNG files read back through libpng's
// own reader, the false-colour map's ordering and the exporter's choice of parts.
#include "DepthExport/DepthExporter.h"
#include "DepthExport/FalseColour.h"
#include "DepthExport/PlyWriter.h"
#include "DepthExport/PngWriter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

using namespace DepthExport;

namespace {

std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "depth_export_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SDecoded {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::vector<uint8_t> rows;  // as stored: 16-bit samples big-endian
};

// libpng's reader, without any transformation.
bool ReadPng(const std::string& path, SDecoded* out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->bitDepth = png_get_bit_depth(png, info);
    out->colourType = png_get_color_type(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    out->rows.assign(rowBytes * out->height, 0);
    std::vector<png_bytep> rows(out->height);
    for (uint32_t y = 0; y < out->height; ++y) rows[y] = out->rows.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
    const uint32_t bits = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                          uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(PlyWriter, HeaderAndLittleEndianBodyExact) {
    const std::string path = TempPath("cloud.ply");
    const std::vector<float> xyz = {1.5f, -2.25f, 1000.0f, -0.0f, 3.0e-3f, 65535.0f};
    ASSERT_TRUE(CPlyWriter::Write(path, xyz));
    const std::string header =
        "ply\nformat binary_little_endian 1.0\ncomment written by gentl-grab\nelement vertex 2\n"
        "property float x\nproperty float y\nproperty float z\nend_header\n";
    EXPECT_EQ(header, CPlyWriter::Header(2));
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_EQ(header.size() + 2 * 12, bytes.size());
    EXPECT_EQ(header, std::string(bytes.begin(), bytes.begin() + header.size()));
    for (size_t i = 0; i < xyz.size(); ++i) {
        const float f = FloatAt(bytes, header.size() + 4 * i);
        EXPECT_EQ(0, std::memcmp(&f, &xyz[i], 4)) << i;
    }
    // An empty cloud is a valid file of header only.
    ASSERT_TRUE(CPlyWriter::Write(path, {}));
    EXPECT_EQ(CPlyWriter::Header(0).size(), ReadFile(path).size());
    std::remove(path.c_str());
}

TEST(PlyWriter, RefusesWhatItCannotWrite) {
    EXPECT_FALSE(CPlyWriter::Write(TempPath("odd.ply"), {1.0f, 2.0f}));
    EXPECT_FALSE(CPlyWriter::Write("/nonexistent-dir/cloud.ply", {1.0f, 2.0f, 3.0f}));
}

TEST(PlyWriter, ValidPointsDropOriginNonFiniteAndMasked) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float p[3];
        uint8_t mask;
        bool kept;
    } cases[] = {
        {{1, 2, 3}, 1, true},    {{0, 0, 0}, 1, false},    {{0, 0, 5}, 1, true},  {{nan, 0, 5}, 1, false},
        {{0, inf, 5}, 1, false}, {{1, 2, -inf}, 1, false}, {{1, 2, 3}, 0, false}, {{-1, -2, 0.5f}, 255, true},
    };
    std::vector<float> xyz;
    std::vector<uint8_t> mask;
    std::vector<float> expectedMasked, expectedUnmasked;
    for (const Case& c : cases) {
        xyz.insert(xyz.end(), c.p, c.p + 3);
        mask.push_back(c.mask);
        if (c.kept) expectedMasked.insert(expectedMasked.end(), c.p, c.p + 3);
        if (c.kept || c.mask == 0) expectedUnmasked.insert(expectedUnmasked.end(), c.p, c.p + 3);
    }
    EXPECT_EQ(expectedMasked, CPlyWriter::ValidPoints(xyz.data(), mask.size(), mask.data()));
    EXPECT_EQ(expectedUnmasked, CPlyWriter::ValidPoints(xyz.data(), mask.size(), nullptr));
}

TEST(PngWriter, Gray16RoundTripsThroughLibpng) {
    const std::string path = TempPath("range.png");
    const uint32_t w = 7, h = 5;  // odd sizes: no row happens to be aligned
    std::vector<uint16_t> samples(w * h);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(i * 2654435761u >> 7);
    samples[0] = 0;
    samples[1] = 65535;
    samples[2] = 0x0102;  // byte order visible
    ASSERT_TRUE(CPngWriter::WriteGray16(path, w, h, samples.data()));
    SDecoded d;
    ASSERT_TRUE(ReadPng(path, &d));
    EXPECT_EQ(w, d.width);
    EXPECT_EQ(h, d.height);
    EXPECT_EQ(16, d.bitDepth);
    EXPECT_EQ(PNG_COLOR_TYPE_GRAY, d.colourType);
    ASSERT_EQ(samples.size() * 2, d.rows.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], uint16_t(d.rows[2 * i] << 8 | d.rows[2 * i + 1])) << i;
    std::remove(path.c_str());
}

TEST(PngWriter, Rgb8RoundTripsThroughLibpng) {
    const std::string path = TempPath("preview.png");
    const uint32_t w = 3, h = 2;
    const std::vector<uint8_t> rgb = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 255, 254, 253};
    ASSERT_TRUE(CPngWriter::WriteRgb8(path, w, h, rgb.data()));
    SDecoded d;
    ASSERT_TRUE(ReadPng(path, &d));
    EXPECT_EQ(w, d.width);
    EXPECT_EQ(h, d.height);
    EXPECT_EQ(8, d.bitDepth);
    EXPECT_EQ(PNG_COLOR_TYPE_RGB, d.colourType);
    EXPECT_EQ(rgb, d.rows);
    std::remove(path.c_str());
}

TEST(PngWriter, RefusesEmptyImagesAndUnwritablePaths) {
    const uint16_t one = 1;
    EXPECT_FALSE(CPngWriter::WriteGray16(TempPath("empty.png"), 0, 1, &one));
    EXPECT_FALSE(CPngWriter::WriteGray16("/nonexistent-dir/range.png", 1, 1, &one));
}

double Luminance(const uint8_t rgb[3]) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; }

TEST(FalseColour, EndsAreViridisAndLightnessRisesEvenly) {
    uint8_t c[3];
    CFalseColour::Colour(0.0, c);
    EXPECT_NEAR(68, c[0], 4);
    EXPECT_NEAR(1, c[1], 2);
    EXPECT_NEAR(84, c[2], 2);
    CFalseColour::Colour(1.0, c);
    EXPECT_NEAR(253, c[0], 2);
    EXPECT_NEAR(231, c[1], 2);
    EXPECT_NEAR(37, c[2], 6);
    // Lightness rises at every step: no band where two depths look alike.
    double last = -1;
    for (int i = 0; i <= 64; ++i) {
        CFalseColour::Colour(i / 64.0, c);
        EXPECT_GT(Luminance(c), last) << i;
        last = Luminance(c);
    }
    // Outside [0, 1] and NaN clamp to the ends.
    uint8_t end[3];
    CFalseColour::Colour(-3.0, c);
    CFalseColour::Colour(0.0, end);
    EXPECT_EQ(0, std::memcmp(c, end, 3));
    CFalseColour::Colour(std::nan(""), c);
    EXPECT_EQ(0, std::memcmp(c, end, 3));
}

TEST(FalseColour, NearBrightFarDarkUnmeasuredBlack) {
    // One row: unmeasured, near, middle, far, and a mask that drops the last.
    const std::vector<uint16_t> range = {0, 1000, 2000, 3000, 1500};
    std::vector<uint8_t> rgb = CFalseColour::Render(range.data(), 5, 1, nullptr);
    ASSERT_EQ(15u, rgb.size());
    EXPECT_EQ(0, rgb[0] | rgb[1] | rgb[2]);
    EXPECT_GT(Luminance(&rgb[3]), Luminance(&rgb[6]));
    EXPECT_GT(Luminance(&rgb[6]), Luminance(&rgb[9]));
    EXPECT_GT(Luminance(&rgb[9]), 0.0);                 // the far end is dark violet, not black
    const std::vector<uint8_t> mask = {1, 1, 1, 1, 0};  // a 0 sample counts as measured here
    rgb = CFalseColour::Render(range.data(), 5, 1, mask.data());
    EXPECT_GT(Luminance(&rgb[0]), 0.0);
    EXPECT_EQ(0, rgb[12] | rgb[13] | rgb[14]);
    // Nothing measured: all black; one value: one colour, no division by zero.
    const std::vector<uint16_t> zeros(4, 0), same(4, 77);
    EXPECT_EQ(std::vector<uint8_t>(12, 0), CFalseColour::Render(zeros.data(), 2, 2, nullptr));
    rgb = CFalseColour::Render(same.data(), 2, 2, nullptr);
    EXPECT_EQ(0, std::memcmp(&rgb[0], &rgb[9], 3));
}

TEST(FalseColour, StrayValuesDoNotFlattenTheScale) {
    // 200 samples spread over 1000..1199 and one stray far value: the spread keeps most of
    // the colour range instead of sharing one end colour.
    std::vector<uint16_t> range;
    for (int i = 0; i < 200; ++i) range.push_back(uint16_t(1000 + i));
    range.push_back(60000);
    const std::vector<uint8_t> rgb = CFalseColour::Render(range.data(), uint32_t(range.size()), 1, nullptr);
    EXPECT_GT(Luminance(&rgb[0]) - Luminance(&rgb[3 * 199]), 100.0);
}

TEST(DepthExporter, WritesEachFileFromItsPartAndUsesTheConfidenceMap) {
    const std::string ply = TempPath("x.ply"), png16 = TempPath("x.png"), preview = TempPath("xp.png");
    const size_t w = 2, h = 2;
    const std::vector<float> cloud = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    const std::vector<uint16_t> range = {10, 20, 30, 40};
    const std::vector<uint8_t> conf8 = {255, 0, 255, 255};
    const SPart cloudPart{cloud.data(), cloud.size() * 4, 5, 0x026000C0, w, h};
    const SPart rangePart{range.data(), range.size() * 2, 5, 0x011000B8, w, h};
    const SPart confPart{conf8.data(), conf8.size(), 9, 0x010800C6, w, h};
    const SPart intensity{range.data(), range.size() * 2, 1, 0x01100007, w, h};  // 2D: never a range map

    CDepthExporter exporter(ply, png16, preview);
    EXPECT_TRUE(exporter.Wanted());
    std::string error;
    EXPECT_EQ(1u, exporter.Export({cloudPart, intensity, confPart}, &error).size());
    EXPECT_TRUE(error.empty());
    EXPECT_FALSE(exporter.Done());
    EXPECT_EQ(CPlyWriter::Header(3).size() + 3 * 12, ReadFile(ply).size());  // point 1 masked out
    EXPECT_EQ(2u, exporter.Export({rangePart, intensity, confPart}, &error).size());
    EXPECT_TRUE(exporter.Done());
    SDecoded d;
    ASSERT_TRUE(ReadPng(preview, &d));
    EXPECT_EQ(0, d.rows[3] | d.rows[4] | d.rows[5]);  // pixel 1: confidence 0
    EXPECT_NE(0, d.rows[0] | d.rows[1] | d.rows[2]);
    // Done files are not written again.
    EXPECT_TRUE(exporter.Export({cloudPart, rangePart}, &error).empty());
    // A part shorter than its geometry is not exported.
    CDepthExporter shortParts(ply + "2", "", "");
    SPart truncated = cloudPart;
    truncated.size -= 1;
    EXPECT_TRUE(shortParts.Export({truncated}, &error).empty());
    EXPECT_FALSE(shortParts.Done());
    EXPECT_FALSE(CDepthExporter("", "", "").Wanted());
    for (const std::string& p : {ply, png16, preview}) std::remove(p.c_str());
}

}  // namespace
