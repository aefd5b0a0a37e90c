// The ToF producer's own description download and register extraction against the
// emulator's time-of-flight camera on loopback: every name the host table forwards comes out
// of the camera's description, at the camera's addresses.
#include "Emulator.h"
#include "LoopbackHost.h"
#include "TofCameraNames.h"

#include <tarnoHostProducer/RegMapExtractor.h>
#include <tarnoHostProducer/XmlFileDownloader.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {
using ProducerHost::RegMapExtractor;
using ProducerHost::XmlFileDownloader;

struct Camera {
    explicit Camera(const std::string& firmwareNode) {
        gevemu::EmulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        config.tof.enabled = true;
        config.tof.firmwareNode = firmwareNode;
        emulator = std::make_unique<gevemu::Emulator>(config);
        std::string error;
        EXPECT_TRUE(emulator->Start(&error)) << error;
        host = std::make_unique<gevemu::LoopbackHost>(emulator->Address());
    }
    // The description as the ToF producer fetches it: First URL, then one read of the file.
    std::string Download() {
        XmlFileDownloader::readFunc read = [this](uint64_t address, void* data, uint64_t* size) {
            std::vector<uint8_t> bytes;
            if (host->ReadMem(uint32_t(address), size_t(*size), &bytes) != gevemu::kStatusSuccess) return -1010;
            std::memcpy(data, bytes.data(), bytes.size());
            return 0;
        };
        return XmlFileDownloader::download(read);
    }
    std::unique_ptr<gevemu::Emulator> emulator;
    std::unique_ptr<gevemu::LoopbackHost> host;
};

void ExpectEveryForwardedName(const RegMapExtractor::RegMap& map) {
    for (const ForwardedRegister& r : cBootstrapRegisters) {
        EXPECT_EQ(RegMapExtractor::addressOf(map, r.name), std::optional<uint64_t>(r.hostAddress)) << r.name;
    }
    for (const ForwardedRegister& r : cFeatureRegisters) {
        std::optional<uint64_t> address = RegMapExtractor::addressOf(map, r.name);
        if (!address && r.alias) address = RegMapExtractor::addressOf(map, r.alias);
        ASSERT_TRUE(address.has_value()) << r.name;
        EXPECT_NE(*address, r.hostAddress) << r.name;
        EXPECT_TRUE(RegMapExtractor::namesAt(map, r.hostAddress).empty()) << r.name;
    }
    // The masked host registers translate through the first name at their address.
    EXPECT_EQ(RegMapExtractor::firstNameAt(map, 0x0), std::optional<std::string>("DeviceTLVersionMajor"));
    EXPECT_EQ(RegMapExtractor::firstNameAt(map, 0x14),
              std::optional<std::string>("GevCurrentIPConfigurationLLA_pValue"));
    EXPECT_EQ(RegMapExtractor::firstNameAt(map, 0x944), std::optional<std::string>("GevTimestampControlLatch_Reg"));
}

TEST(TofDescriptionExtraction, DownloadedDescriptionYieldsEveryForwardedName) {
    for (const char* node : {"DeviceFirmwareVersion_Reg", "DeviceFirmwareVersion_pValue"}) {
        SCOPED_TRACE(node);
        Camera camera(node);
        const std::string xml = camera.Download();
        ASSERT_GE(xml.size(), camera.emulator->Xml().size());
        EXPECT_EQ(xml.substr(0, camera.emulator->Xml().size()), camera.emulator->Xml());
        for (auto shared : {RegMapExtractor::SharedAddresses::Keep, RegMapExtractor::SharedAddresses::FirstOnly}) {
            std::istringstream stream(xml);
            const RegMapExtractor::RegMapPtr map = RegMapExtractor::extractRegisters(stream, shared);
            ASSERT_TRUE(map);
            ExpectEveryForwardedName(*map);
            EXPECT_TRUE(RegMapExtractor::addressOf(*map, node).has_value());
        }
    }
}

// The description carries StructRegs, as real cameras' do; their entries are read, not refused.
TEST(TofDescriptionExtraction, StructEntriesStandForTheirRegister) {
    Camera camera("DeviceFirmwareVersion_Reg");
    std::istringstream stream(camera.Download());
    const RegMapExtractor::RegMapPtr map = RegMapExtractor::extractRegisters(stream);
    EXPECT_EQ(RegMapExtractor::addressOf(*map, "DeviceModeBigEndian"), std::optional<uint64_t>(0x4));
    const uint32_t status = camera.emulator->TofAddress("AcquisitionStatus");
    ASSERT_NE(status, 0u);
    EXPECT_EQ(RegMapExtractor::addressOf(*map, "AcquisitionActive"), std::optional<uint64_t>(status));
}

}  // namespace
