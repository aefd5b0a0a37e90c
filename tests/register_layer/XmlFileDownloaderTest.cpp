// Fetching the camera's description through its First URL register.
#include <tarnoHostProducer/XmlFileDownloader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ProducerHost::XmlFileDownloader;

// A camera whose First URL register holds the given text (zero-padded to 512 bytes) and
// whose memory answers every other read with a pattern. Every read is recorded.
struct FakeCamera {
    std::string url;
    int urlResult = 0;
    int fileResult = 0;
    int64_t reportedFileSize = -1;  // what the read reports back; -1: the size asked for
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
            auto* bytes = static_cast<unsigned char*>(data);
            for (uint64_t i = 0; i < *size; ++i) bytes[i] = static_cast<unsigned char>('a' + i % 26);
            if (reportedFileSize >= 0) *size = static_cast<uint64_t>(reportedFileSize);
            return 0;
        };
    }
};

struct UrlCase {
    const char* name;
    std::string url;
    bool accepted;
    uint64_t address;  // of the file read
    uint64_t size;     // of the file read (whole words)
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
        ASSERT_EQ(2u, camera.reads.size()) << "the file is read in one call";
        EXPECT_EQ(c.address, camera.reads[1].address);
        EXPECT_EQ(c.size, camera.reads[1].size);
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
        UrlCase{"HighestAddress", "local:f.xml;FFFFFFFF;4", true, 0xFFFFFFFF, 4},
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
        UrlCase{"AddressBeyond64Bits", "local:f.xml;10000000000000000;400", false, 0, 0}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(Download, ReturnsTheBytesRead) {
    FakeCamera camera;
    camera.url = "local:f.xml;1000;6";
    const std::string file = XmlFileDownloader::download(camera.func());
    EXPECT_EQ("abcdefgh", file);
}

// The read may report fewer bytes than asked; more than the buffer is never believed.
TEST(Download, SizeReportedByTheRead) {
    FakeCamera camera;
    camera.url = "local:f.xml;1000;8";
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
