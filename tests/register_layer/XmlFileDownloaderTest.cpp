// Fetching the camera's description through its First URL register.
#include <tarnoHostProducer/XmlFileDownloader.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ProducerHost::XmlFileDownloader;

// A camera whose First URL register holds the given text (zero-padded to 512 bytes) and
// whose memory holds a pattern from `base` on ('a' to 'z', again and again), up to
// `memoryEnd`: a read that runs past it fails, as does one that is not whole aligned words
// when the camera reads aligned words only (as GigE Vision has it). Every read is recorded.
struct FakeCamera {
    std::string url;
    int urlResult = 0;
    int fileResult = 0;
    int64_t reportedFileSize = -1;  // what the read reports back; -1: the size asked for
    uint64_t base = 0;
    uint64_t memoryEnd = UINT64_MAX;
    bool alignedOnly = false;
    struct Read {
        uint64_t address;
        uint64_t size;
    };
    std::vector<Read> reads;

    XmlFileDownloader::readFunc func() {
        return [this](uint64_t address, void* data, uint64_t* size) -> int {
            reads.push_back({address, *size});
            if (address == 0x200) {
                if (urlResult != 0) return urlResult;
                std::memset(data, 0, *size);
                std::memcpy(data, url.data(), std::min<size_t>(url.size(), *size));
                return 0;
            }
            if (fileResult != 0) return fileResult;
            if (address < base || address + *size > memoryEnd) return -1010;
            if (alignedOnly && (address % 4 != 0 || *size % 4 != 0)) return -1010;
            auto* bytes = static_cast<unsigned char*>(data);
            for (uint64_t i = 0; i < *size; ++i) bytes[i] = static_cast<unsigned char>('a' + (address - base + i) % 26);
            if (reportedFileSize >= 0) *size = static_cast<uint64_t>(reportedFileSize);
            return 0;
        };
    }
    // The pattern of `length` bytes from `offset` past the base on, with zeros up to a whole word.
    std::string Expected(size_t length, uint64_t offset = 0) const {
        std::string text((length + 3) & ~size_t(3), '\0');
        for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (offset + i) % 26);
        return text;
    }
};

struct UrlCase {
    const char* name;
    std::string url;
    bool accepted;
    uint64_t address;  // of the file read
    uint64_t size;     // of the file returned (whole words)
};

class FirstUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FirstUrl, AcceptedAndRead) {
    const UrlCase& c = GetParam();
    FakeCamera camera;
    camera.url = c.url;
    if (!c.accepted) {
        try {
            XmlFileDownloader::download(camera.func());
            FAIL() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string text = c.url.substr(0, c.url.find('\0'));
            EXPECT_EQ("Device returned invalid or unsupported URL for GenApi XML file: " + text, e.what());
        }
        ASSERT_EQ(1u, camera.reads.size());
    } else {
        const std::string file = XmlFileDownloader::download(camera.func());
        ASSERT_LE(2u, camera.reads.size());
        EXPECT_EQ(c.address, camera.reads[1].address);
        EXPECT_EQ(c.size, file.size());
    }
    EXPECT_EQ(0x200u, camera.reads[0].address);
    EXPECT_EQ(512u, camera.reads[0].size);
}

const uint64_t k32MiB = 32u * 1024u * 1024u;

INSTANTIATE_TEST_SUITE_P(
    Table, FirstUrl,
    ::testing::Values(
        UrlCase{"Local", "Local:tarno.xml;10000000;1D3B0", true, 0x10000000, 0x1D3B0},
        UrlCase{"LengthRaisedToWords", "local:tarno.xml;10000000;1D3B1", true, 0x10000000, 0x1D3B4},
        UrlCase{"UpperCaseKeyword", "LOCAL:tarno.zip;8000;3", true, 0x8000, 4},
        UrlCase{"HexPrefixes", "local:f.xml;0x10000000;0X400", true, 0x10000000, 0x400},
        UrlCase{"LowerCaseDigits", "local:f.xml;abcd0;ff", true, 0xABCD0, 0x100},
        UrlCase{"QueryAfterLength", "local:f.xml;10000000;400?SchemaVersion=1.1.0", true, 0x10000000, 0x400},
        UrlCase{"EmptyTokensDropped", "local::f.xml;;10;20", true, 0x10, 0x20},
        UrlCase{"HighestAddress", "local:f.xml;FFFFFFFC;4", true, 0xFFFFFFFC, 4},
        // The read starts at the word that holds the file's first byte.
        UrlCase{"UnalignedAddress", "local:f.xml;10000002;5", true, 0x10000000, 8},
        UrlCase{"LargestLength", "local:f.xml;0;2000000", true, 0, k32MiB},
        // The URL ends at its NUL: what else the register holds is not part of it.
        UrlCase{"GarbageAfterNul", std::string("local:f.xml;100;40\0;junk:more;1", 32), true, 0x100, 0x40},
        UrlCase{"FileLocation", "file:///C|/cam/x.xml;100;40", false, 0, 0},
        UrlCase{"WebLocation", "http://www.example.invalid/x.xml;100;40", false, 0, 0},
        UrlCase{"ThreeTokens", "local:f.xml;10000000", false, 0, 0},
        UrlCase{"FiveTokens", "local:f.xml;10000000;400;5", false, 0, 0},
        UrlCase{"AddressNotHex", "local:f.xml;G10000000;400", false, 0, 0},
        UrlCase{"LengthNotHex", "local:f.xml;10000000;x400", false, 0, 0},
        UrlCase{"LeadingBlank", "local:f.xml; 100;400", false, 0, 0},
        UrlCase{"SignedLength", "local:f.xml;100;-4", false, 0, 0}, UrlCase{"EmptyRegister", "", false, 0, 0},
        // Bounds: a zero or huge length, an address beyond 32 bits, numbers beyond 64 bits.
        UrlCase{"ZeroLength", "local:f.xml;10000000;0", false, 0, 0},
        UrlCase{"LengthOver32MiB", "local:f.xml;10000000;2000001", false, 0, 0},
        UrlCase{"LengthThatWouldWrap", "local:f.xml;10000000;FFFFFFFFFFFFFFFF", false, 0, 0},
        UrlCase{"LengthBeyond64Bits", "local:f.xml;10000000;10000000000000000", false, 0, 0},
        UrlCase{"AddressBeyond32Bits", "local:f.xml;100000000;400", false, 0, 0},
        UrlCase{"FileEndBeyond32Bits", "local:f.xml;FFFFFFFF;4", false, 0, 0},
        UrlCase{"AddressBeyond64Bits", "local:f.xml;10000000000000000;400", false, 0, 0}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

// The filler after the file is ours, whatever the camera holds there.
TEST(Download, ReturnsTheBytesRead) {
    FakeCamera camera;
    camera.url = "local:f.xml;1000;6";
    camera.base = 0x1000;
    const std::string file = XmlFileDownloader::download(camera.func());
    EXPECT_EQ(std::string("abcdef\0\0", 8), file);
}

// The words that hold the file, in one read, and nothing else: a camera that reads whole
// aligned words only, whose memory ends with the word holding the file's last byte, gives
// the file, with the filler after it ours whatever the camera holds there.
TEST(Download, OneReadOfTheAlignedWordsThatHoldTheFile) {
    const struct {
        uint64_t address;
        size_t length;
    } cases[] = {{0x10000, 1},       {0x10000, 3},       {0x10000, 4},  {0x10000, 8},       {0x10000, 9},
                 {0x10000, 10},      {0x10000, 11},      {0x10000, 12}, {0x10000, 0x1D3B1}, {0x10000, 0x1D3B2},
                 {0x10000, 0x1D3B3}, {0x10000, 0x1D3B4}, {0x10001, 3},  {0x10002, 7},       {0x10003, 0x1D3B1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address << " +" << c.length);
        FakeCamera camera;
        char url[64];
        std::snprintf(url, sizeof(url), "local:f.xml;%llx;%zx", static_cast<unsigned long long>(c.address), c.length);
        camera.url = url;
        camera.base = c.address & ~uint64_t(3);
        camera.memoryEnd = (c.address + c.length + 3) & ~uint64_t(3);
        camera.alignedOnly = true;
        const std::string file = XmlFileDownloader::download(camera.func());
        EXPECT_EQ(camera.Expected(c.length, c.address - camera.base), file);
        ASSERT_EQ(2u, camera.reads.size());
        EXPECT_EQ(camera.base, camera.reads[1].address);
        EXPECT_EQ(camera.memoryEnd - camera.base, camera.reads[1].size);
    }
}

// The last word cannot be read: the failure is reported, nothing else is tried.
TEST(Download, UnreadableLastWord) {
    FakeCamera camera;
    camera.url = "local:f.xml;10000;1D3B1";
    camera.base = 0x10000;
    camera.memoryEnd = 0x10000 + 0x1D3B0;
    try {
        XmlFileDownloader::download(camera.func());
        FAIL() << "downloaded without the last byte";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Failed to read GenApi XML file from device. Error code: 0xfffffc0e", e.what());
    }
    EXPECT_EQ(camera.reads.size(), 2u);
}

// The read may report fewer bytes than asked; more than the buffer is never believed.
TEST(Download, SizeReportedByTheRead) {
    FakeCamera camera;
    camera.url = "local:f.xml;1000;8";
    camera.base = 0x1000;
    camera.reportedFileSize = 5;
    EXPECT_EQ("abcde", XmlFileDownloader::download(camera.func()));
    camera.reportedFileSize = 1 << 20;
    EXPECT_EQ("abcdefgh", XmlFileDownloader::download(camera.func()));
}

TEST(Download, ReadErrorTexts) {
    FakeCamera camera;
    camera.url = "local:f.xml;1000;8";
    camera.urlResult = -1010;
    try {
        XmlFileDownloader::download(camera.func());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Failed to read URL from device. Error code: 0xfffffc0e", e.what());
    }
    camera.urlResult = 0;
    camera.fileResult = -1005;
    try {
        XmlFileDownloader::download(camera.func());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Failed to read GenApi XML file from device. Error code: 0xfffffc13", e.what());
    }
}

}  // namespace
