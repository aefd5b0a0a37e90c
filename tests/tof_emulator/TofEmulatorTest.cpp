// The emulator's time-of-flight camera on loopback, driven by a raw UDP host that uses only
// the emulator's own codec: identity, description, registers, faults and raw frames.
#include "Emulator.h"
#include "GvcpCodec.h"
#include "GvspStreamer.h"
#include "LoopbackHost.h"
#include "TofCameraNames.h"
#include "TofFrameGenerator.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace gevemu;

struct XmlNode {
    std::string kind;
    uint32_t address = 0;
    uint32_t length = 0;
    std::string endianess;
};

// The register nodes of a description by name (the first node of a name wins), and the
// StructReg nodes, which have no name of their own.
struct Description {
    std::map<std::string, XmlNode> registers;
    std::vector<XmlNode> structs;
    std::vector<std::string> order;  // register node names in document order
};

class RegisterCollector : public tinyxml2::XMLVisitor {
public:
    explicit RegisterCollector(Description& d) : m_d(d) {}
    bool VisitEnter(const tinyxml2::XMLElement& e, const tinyxml2::XMLAttribute*) override {
        static const std::string kinds[] = {"IntReg", "MaskedIntReg", "FloatReg", "StringReg", "StructReg"};
        const std::string kind = e.Name();
        if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds)) return true;
        XmlNode node;
        node.kind = kind;
        auto text = [&](const char* child) {
            const tinyxml2::XMLElement* c = e.FirstChildElement(child);
            return c && c->GetText() ? std::string(c->GetText()) : std::string();
        };
        node.address = uint32_t(std::strtoul(text("Address").c_str(), nullptr, 0));
        node.length = uint32_t(std::strtoul(text("Length").c_str(), nullptr, 0));
        node.endianess = text("Endianess");
        const char* name = e.Attribute("Name");
        if (!name) {
            m_d.structs.push_back(node);
        } else {
            m_d.order.push_back(name);
            m_d.registers.emplace(name, node);
        }
        return true;
    }

private:
    Description& m_d;
};

Description Parse(const std::string& xml) {
    Description d;
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    RegisterCollector collector(d);
    doc.Accept(&collector);
    return d;
}

// Frames as a GVSP receiver on loopback sees them.
struct Frame {
    uint64_t blockId = 0;
    uint32_t pixelFormat = 0, width = 0, height = 0;
    std::vector<uint8_t> data;
    bool complete = false;
};

class GvspReceiver {
public:
    GvspReceiver() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        int size = 16 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
        m_port = ntohs(local.sin_port);
    }
    ~GvspReceiver() { close(m_fd); }
    uint16_t Port() const { return m_port; }

    // The next frame whose trailer arrives within timeoutMs; complete when every payload
    // packet came (the standard 8-byte header, 16-bit block ids).
    bool Next(Frame* frame, int timeoutMs) {
        std::map<uint32_t, std::vector<uint8_t>> packets;
        Frame f;
        bool leader = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<uint8_t> buffer(9000);
        for (;;) {
            const int left =
                int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                        .count());
            pollfd pfd{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&pfd, 1, left) <= 0) return false;
            const ssize_t n = recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n < 8) continue;
            const uint8_t* p = buffer.data();
            const uint64_t block = ReadU16(p + 2);
            const uint8_t format = p[4] & 0x7F;
            const uint32_t id = uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
            if (format == 1) {
                packets.clear();
                f = Frame{};
                f.blockId = block;
                f.pixelFormat = ReadU32(p + 20);
                f.width = ReadU32(p + 24);
                f.height = ReadU32(p + 28);
                leader = true;
            } else if (format == 3 && leader && block == f.blockId) {
                packets[id].assign(p + 8, p + n);
            } else if (format == 2 && leader && block == f.blockId) {
                f.complete = packets.size() == id - 1;
                for (auto& kv : packets) f.data.insert(f.data.end(), kv.second.begin(), kv.second.end());
                *frame = std::move(f);
                return true;
            }
        }
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

class TofEmulator : public testing::Test {
protected:
    void Start(TofConfig tof = TofConfig(), std::vector<RefusedRegister> refused = {}) {
        EmulatorConfig config;
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        config.subnetMask = "255.0.0.0";
        config.identity.serial = "TOF00001";
        tof.enabled = true;
        config.tof = tof;
        config.refusedRegisters = refused;
        emulator = std::make_unique<Emulator>(config);
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        host = std::make_unique<LoopbackHost>(emulator->Address());
    }
    std::string DownloadXml() {
        std::vector<uint8_t> url;
        EXPECT_EQ(host->ReadMem(0x200, 512, &url), kStatusSuccess);
        const std::string text(reinterpret_cast<const char*>(url.data()));
        // Local:<file>;<address>;<length>
        const size_t a = text.find(';'), b = text.find(';', a + 1);
        EXPECT_EQ(text.compare(0, 6, "Local:"), 0) << text;
        const uint32_t address = uint32_t(std::strtoul(text.substr(a + 1).c_str(), nullptr, 16));
        const size_t length = std::strtoul(text.substr(b + 1).c_str(), nullptr, 16);
        std::vector<uint8_t> xml;
        EXPECT_EQ(host->ReadMem(address, (length + 3) & ~size_t(3), &xml), kStatusSuccess);
        return std::string(xml.begin(), xml.begin() + std::min(length, xml.size()));
    }
    uint32_t Address(const char* name) { return emulator->TofAddress(name); }

    std::unique_ptr<Emulator> emulator;
    std::unique_ptr<LoopbackHost> host;
};

TEST_F(TofEmulator, AnswersDiscoveryAsAFamilyCamera) {
    Start();
    const std::vector<uint8_t> ack = host->Transact(kDiscoveryCmd, {});
    ASSERT_EQ(ack.size(), 256u);
    EXPECT_EQ(ReadU16(&ack[2]), kDiscoveryAck);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[80])), "Korvel");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[112])), "tarno-7-GEV");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ack[224]), 8), "TOF00001");
    uint32_t version = 0;
    EXPECT_EQ(host->ReadReg(0x0, &version), kStatusSuccess);
    EXPECT_EQ(version, 0x00020000u);
}

// Every node the host table forwards is in the camera's description, in both firmware
// variants: bootstrap registers big-endian at their GigE Vision addresses, feature registers
// little-endian at addresses of the camera's own, none at a host feature address; the
// emulator's memory answers none of the host feature addresses either.
TEST_F(TofEmulator, DescriptionNamesEveryForwardedHostRegister) {
    for (const char* firmwareNode : {"DeviceFirmwareVersion_Reg", "DeviceFirmwareVersion_pValue"}) {
        SCOPED_TRACE(firmwareNode);
        TofConfig tof;
        tof.firmwareNode = firmwareNode;
        Start(tof);
        const std::string xml = DownloadXml();
        ASSERT_FALSE(xml.empty());
        EXPECT_EQ(xml, emulator->Xml());
        const Description d = Parse(xml);
        for (const ForwardedRegister& r : cBootstrapRegisters) {
            auto it = d.registers.find(r.name);
            ASSERT_NE(it, d.registers.end()) << r.name;
            EXPECT_EQ(it->second.address, r.hostAddress) << r.name;
            EXPECT_EQ(it->second.length, r.length) << r.name;
            if (it->second.kind != "StringReg") {
                EXPECT_EQ(it->second.endianess, "BigEndian") << r.name;
            }
        }
        std::vector<uint32_t> hostFeatureAddresses;
        for (const ForwardedRegister& r : cFeatureRegisters) hostFeatureAddresses.push_back(r.hostAddress);
        for (const ForwardedRegister& r : cFeatureRegisters) {
            auto it = d.registers.find(r.name);
            if (it == d.registers.end() && r.alias) it = d.registers.find(r.alias);
            ASSERT_NE(it, d.registers.end()) << r.name;
            EXPECT_NE(it->second.address, r.hostAddress) << r.name;
            EXPECT_EQ(it->second.length, r.length) << r.name;
            if (it->second.kind != "StringReg") {
                EXPECT_EQ(it->second.endianess, "LittleEndian") << r.name;
            }
        }
        // Exactly one firmware register, under the chosen name.
        EXPECT_EQ(d.registers.count("DeviceFirmwareVersion_Reg") + d.registers.count("DeviceFirmwareVersion_pValue"),
                  1u);
        EXPECT_EQ(d.registers.count(firmwareNode), 1u);
        for (const auto& kv : d.registers) {
            for (uint32_t hostAddress : hostFeatureAddresses)
                EXPECT_NE(kv.second.address, hostAddress) << kv.first << " sits at a host address";
        }
        for (uint32_t hostAddress : {0x1000000u, 0x1000058u, 0x10000E4u, 0x1100000u, 0x1100010u}) {
            uint32_t value = 0;
            EXPECT_EQ(host->ReadReg(hostAddress, &value), kStatusInvalidAddress) << std::hex << hostAddress;
        }
        // Like a real camera's description: a StructReg (without a name of its own, as the
        // schema has it) and registers beyond what the host asks for.
        EXPECT_GE(d.structs.size(), 1u);
        EXPECT_GE(d.registers.count("IlluminationCurrent_Reg") + d.registers.count("AcquisitionMode_Reg"), 2u);
        emulator->Stop();
    }
}

// The masked host registers are looked up by the first node at their address: the camera's
// description must not put another name first there.
TEST_F(TofEmulator, FirstNodeAtEachSharedBootstrapAddressIsTheHostsName) {
    Start();
    const Description d = Parse(DownloadXml());
    for (const auto& expected : std::map<uint32_t, std::string>{{0x0, "DeviceTLVersionMajor"},
                                                                {0x14, "GevCurrentIPConfigurationLLA_pValue"},
                                                                {0x944, "GevTimestampControlLatch_Reg"}}) {
        std::string first;
        for (const std::string& name : d.order)
            if (d.registers.at(name).address == expected.first) {
                first = name;
                break;
            }
        EXPECT_EQ(first, expected.second) << std::hex << expected.first;
    }
}

// Registers hold what the configuration says, in the camera's byte order.
TEST_F(TofEmulator, FeatureRegistersCarryTheConfiguredValuesLittleEndian) {
    TofConfig tof;
    tof.cx = 301.75f;
    tof.cy = 257.5f;
    tof.f = 598.25f;
    tof.fy = 601.0f;
    Start(tof);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(host->ReadMem(Address("SensorWidth_pValue"), 4, &bytes), kStatusSuccess);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x80, 0x02, 0x00, 0x00}));  // 640
    uint32_t wire = 0;
    ASSERT_EQ(host->ReadReg(Address("SensorHeight_pValue"), &wire), kStatusSuccess);
    EXPECT_EQ(wire, 0xE0010000u);  // 480 as its little-endian bytes travel
    EXPECT_EQ(host->ReadFloat(Address("Scan3dPrincipalPointU_pValue")), 301.75f);
    EXPECT_EQ(host->ReadFloat(Address("Scan3dPrincipalPointV_pValue")), 257.5f);
    EXPECT_EQ(host->ReadFloat(Address("Scan3dFocalLength_pValue")), 598.25f);
    EXPECT_EQ(host->ReadFloat(Address("Scan3dFocalLengthY_pValue")), 601.0f);
    EXPECT_EQ(host->ReadLE(Address("Width_pValue")), 640u);
    EXPECT_EQ(host->ReadLE(Address("Height_pValue")), 960u);
    EXPECT_EQ(host->ReadLE(Address("PayloadSize_pValue")), 1228800u);
    EXPECT_EQ(host->ReadLE(Address("PixelFormat_pValue")), 0x01100007u);
    EXPECT_EQ(host->ReadLE(Address("WorkingRangeMax_pValue")), 7500u);
    // Bootstrap registers stay big-endian.
    ASSERT_EQ(host->ReadReg(0xD04, &wire), kStatusSuccess);
    EXPECT_EQ(wire & 0xFFFF, 1500u);
}

TEST_F(TofEmulator, DefaultIntrinsicsAreOffCentre) {
    Start();
    EXPECT_EQ(host->ReadFloat(Address("Scan3dPrincipalPointU_pValue")), 318.5f);
    EXPECT_EQ(host->ReadFloat(Address("Scan3dPrincipalPointV_pValue")), 243.25f);
    EXPECT_EQ(host->ReadFloat(Address("Scan3dFocalLength_pValue")), 612.5f);
    EXPECT_NE(host->ReadFloat(Address("Scan3dFocalLengthY_pValue")), 612.5f);
}

// The firmware text is readable as written, whatever it is, under either node name.
TEST_F(TofEmulator, FirmwareVersionTextAsConfigured) {
    const struct {
        const char* text;
        const char* node;
    } cases[] = {
        {"2.1.0", "DeviceFirmwareVersion_Reg"},
        {"2.0", "DeviceFirmwareVersion_pValue"},
        {"1.9.3", "DeviceFirmwareVersion_Reg"},
        {"no version here", "DeviceFirmwareVersion_pValue"},
        {"tarno fw 2.0.0.1 build 77", "DeviceFirmwareVersion_Reg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TofConfig tof;
        tof.firmwareVersion = c.text;
        tof.firmwareNode = c.node;
        Start(tof);
        const uint32_t address = Address(c.node);
        ASSERT_GE(address, 0x10000u);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(host->ReadMem(address, 256, &bytes), kStatusSuccess);
        ASSERT_EQ(bytes.size(), 256u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), c.text);
        EXPECT_EQ(bytes[255], 0);
        emulator->Stop();
    }
}

// A refused register answers its status to every access that touches it; its neighbours
// keep working.
TEST_F(TofEmulator, RefusedRegisterAnswersItsStatus) {
    TofConfig tof;
    Start(tof, {});
    const uint32_t firmware = Address("DeviceFirmwareVersion_Reg");
    const uint32_t width = Address("SensorWidth_pValue");
    emulator->Stop();
    RefusedRegister byName{};
    byName.name = "WorkingRangeMax_pValue";
    Start(tof, {RefusedRegister{firmware + 8, kStatusAccessDenied, ""}, RefusedRegister{width, 0x8FFF, ""}, byName});
    ASSERT_EQ(host->WriteReg(0x0A00, 2), kStatusSuccess);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(host->ReadMem(firmware, 256, &bytes), kStatusAccessDenied);
    EXPECT_EQ(host->ReadMem(firmware, 8, &bytes), kStatusSuccess);
    uint32_t value = 0;
    EXPECT_EQ(host->ReadReg(width, &value), 0x8FFF);
    EXPECT_EQ(host->WriteReg(width, 1), 0x8FFF);
    EXPECT_EQ(host->ReadReg(Address("SensorHeight_pValue"), &value), kStatusSuccess);
    EXPECT_EQ(host->ReadReg(Address("WorkingRangeMax_pValue"), &value), kStatusError);
    EXPECT_EQ(host->ReadReg(Address("WorkingRangeMin_pValue"), &value), kStatusSuccess);
}

TEST(TofEmulatorConfig, RefusingAnUnknownRegisterNameFailsTheStart) {
    EmulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    config.tof.enabled = true;
    RefusedRegister r{};
    r.name = "NoSuchRegister";
    config.refusedRegisters.push_back(r);
    Emulator emulator(config);
    std::string error;
    EXPECT_FALSE(emulator.Start(&error));
    EXPECT_NE(error.find("NoSuchRegister"), std::string::npos) << error;
}

TEST(TofEmulatorConfig, BadFirmwareNodeNameFailsTheStart) {
    EmulatorConfig config;
    config.bindAddress = "127.0.0.1";
    config.port = 0;
    config.tof.enabled = true;
    config.tof.firmwareNode = "Firmware";
    Emulator emulator(config);
    std::string error;
    EXPECT_FALSE(emulator.Start(&error));
}

// What writes set off: the operating mode sets the working range and clamps the depth
// limits; the temperature selector picks a sensor; ClearLastError clears.
TEST_F(TofEmulator, WritesReachTheCamerasBehaviour) {
    Start();
    ASSERT_EQ(host->WriteReg(0x0A00, 2), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("DepthMax_pValue"), 6000), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("OperatingMode_pValue"), 0), kStatusSuccess);
    EXPECT_EQ(host->ReadLE(Address("WorkingRangeMin_pValue")), 200u);
    EXPECT_EQ(host->ReadLE(Address("WorkingRangeMax_pValue")), 4000u);
    EXPECT_EQ(host->ReadLE(Address("DepthMax_pValue")), 4000u);
    const float cpu = host->ReadFloat(Address("DeviceTemperature_pValue"));
    ASSERT_EQ(host->WriteLE(Address("DeviceTemperatureSelector_pValue"), 2), kStatusSuccess);
    EXPECT_NE(host->ReadFloat(Address("DeviceTemperature_pValue")), cpu);
    EXPECT_EQ(host->WriteLE(Address("SensorWidth_pValue"), 320), kStatusWriteProtect);
    // Commands read back as done; AcquisitionStart sets the status bits, AcquisitionStop clears them.
    ASSERT_EQ(host->WriteLE(Address("AcquisitionStart_pValue"), 1), kStatusSuccess);
    EXPECT_EQ(host->ReadLE(Address("AcquisitionStart_pValue")), 0u);
    EXPECT_EQ(host->ReadLE(Address("AcquisitionStatus")), 3u);
    ASSERT_EQ(host->WriteLE(Address("AcquisitionStop_pValue"), 1), kStatusSuccess);
    EXPECT_EQ(host->ReadLE(Address("AcquisitionStop_pValue")), 0u);
    EXPECT_EQ(host->ReadLE(Address("AcquisitionStatus")), 0u);
    EXPECT_EQ(host->ReadLE(Address("SensorWidth_pValue")), 640u);
    // The timestamp latch copies the clock into the timestamp value registers.
    uint32_t high = 0, low = 0;
    ASSERT_EQ(host->WriteReg(0x944, 2), kStatusSuccess);
    ASSERT_EQ(host->ReadReg(0x948, &high), kStatusSuccess);
    ASSERT_EQ(host->ReadReg(0x94C, &low), kStatusSuccess);
    EXPECT_NE(uint64_t(high) << 32 | low, 0u);
}

// The generator is a pure function of seed and block id with its known pixels.
TEST(TofFrameGenerator, PureFunctionWithKnownPixels) {
    std::vector<uint16_t> a(kTofRawPixels), b(kTofRawPixels), c(kTofRawPixels), d(kTofRawPixels);
    GenerateTofRawFrame(7, 42, a.data());
    GenerateTofRawFrame(7, 42, b.data());
    GenerateTofRawFrame(7, 43, c.data());
    GenerateTofRawFrame(8, 42, d.data());
    EXPECT_EQ(a, b);
    size_t sameAsNextBlock = 0, sameAsOtherSeed = 0;
    for (size_t i = 0; i < kTofRawPixels; ++i) {
        sameAsNextBlock += a[i] == c[i];
        sameAsOtherSeed += a[i] == d[i];
    }
    // Only the fixed pixels (about 1 in 29 of the range plane) agree.
    EXPECT_LT(sameAsNextBlock, kTofRawPixels / 40);
    EXPECT_LT(sameAsOtherSeed, kTofRawPixels / 40);
    auto range = [&](uint32_t x, uint32_t y) { return a[size_t(y) * 640 + x]; };
    auto intensity = [&](uint32_t x, uint32_t y) { return a[size_t(480 + y) * 640 + x]; };
    EXPECT_EQ(range(0, 0), 0);
    EXPECT_EQ(range(29, 0), 0);
    EXPECT_EQ(range(26, 1), 0);
    EXPECT_EQ(range(639, 0), 65535);
    EXPECT_EQ(range(320, 240), 65535);
    EXPECT_EQ(range(639, 479), 65535);
    EXPECT_EQ(intensity(0, 0), 65535);
    EXPECT_EQ(intensity(639, 479), 0);
    size_t zeros = 0, full = 0;
    for (uint16_t v : a) {
        zeros += v == 0;
        full += v == 65535;
    }
    size_t expectedZeros = 1;  // the intensity plane's
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x) expectedZeros += (x + 3 * y) % 29 == 0;
    EXPECT_EQ(zeros, expectedZeros);
    EXPECT_EQ(full, 4u);
}

class TofStream : public TofEmulator {
protected:
    void StartStream(const std::string& faults, TofConfig tof = TofConfig()) {
        Start(tof);
        StreamerConfig config;
        config.fps = 25;
        config.faults = faults;
        streamer = std::make_unique<GvspStreamer>(*emulator, config);
        std::string error;
        ASSERT_TRUE(streamer->Start(&error)) << error;
        ASSERT_EQ(host->WriteReg(0x0A00, 2), kStatusSuccess);
        ASSERT_EQ(host->WriteReg(0x0D00, receiver.Port()), kStatusSuccess);
        ASSERT_EQ(host->WriteReg(0x0D18, 0x7F000001), kStatusSuccess);
        ASSERT_EQ(host->WriteLE(Address("AcquisitionStart_pValue"), 1), kStatusSuccess);
    }
    void TearDown() override {
        if (streamer) {
            host->WriteLE(Address("AcquisitionStop_pValue"), 1);
            streamer->Stop();
        }
    }
    static std::vector<uint8_t> Expected(uint32_t seed, uint64_t blockId, uint32_t width, uint32_t height) {
        std::vector<uint16_t> pixels(size_t(width) * height);
        GenerateTofRawFrame(seed, blockId, width, height, pixels.data());
        std::vector<uint8_t> bytes(pixels.size() * 2);
        for (size_t i = 0; i < pixels.size(); ++i) {
            bytes[2 * i] = uint8_t(pixels[i]);
            bytes[2 * i + 1] = uint8_t(pixels[i] >> 8);
        }
        return bytes;
    }

    GvspReceiver receiver;
    std::unique_ptr<GvspStreamer> streamer;
};

// Raw frames: 640 x 960 Mono16, little-endian, bit-exact against the generator for their
// block id and the configured seed.
TEST_F(TofStream, RawFramesAreTheGeneratorsFrames) {
    TofConfig tof;
    tof.frameSeed = 1234;
    StartStream("", tof);
    int complete = 0;
    for (int i = 0; i < 8 && complete < 3; ++i) {
        Frame f;
        ASSERT_TRUE(receiver.Next(&f, 2000));
        if (!f.complete) continue;  // loopback may drop under load; the next frame will do
        ++complete;
        EXPECT_EQ(f.pixelFormat, 0x01100007u);
        EXPECT_EQ(f.width, 640u);
        EXPECT_EQ(f.height, 960u);
        ASSERT_EQ(f.data.size(), kTofRawBytes);
        EXPECT_TRUE(f.data == Expected(1234, f.blockId, 640, 960)) << "block " << f.blockId;
    }
    EXPECT_EQ(complete, 3);
}

// A wrong geometry sends frames of another size while the registers keep the normal one.
TEST_F(TofStream, WrongGeometrySendsFramesOfAnotherSize) {
    StartStream("geometry=320x480");
    Frame f;
    ASSERT_TRUE(receiver.Next(&f, 2000));
    EXPECT_EQ(f.width, 320u);
    EXPECT_EQ(f.height, 480u);
    if (f.complete) {
        EXPECT_EQ(f.data.size(), 320u * 480u * 2u);
        EXPECT_TRUE(f.data == Expected(1, f.blockId, 320, 480));
    }
    EXPECT_EQ(host->ReadLE(Address("Height_pValue")), 960u);
}

// A stalled stream sends its first frames, then nothing, while the control channel answers.
TEST_F(TofStream, StalledStreamStopsSending) {
    StartStream("stall=2");
    Frame f;
    ASSERT_TRUE(receiver.Next(&f, 2000));
    ASSERT_TRUE(receiver.Next(&f, 2000));
    EXPECT_FALSE(receiver.Next(&f, 600));
    EXPECT_EQ(streamer->FramesSent(), 2u);
    uint32_t value = 0;
    EXPECT_EQ(host->ReadReg(0x0, &value), kStatusSuccess);
}

}  // namespace

namespace {

// With the trigger mode on, a frame goes out per software trigger and no other.
TEST_F(TofStream, SoftwareTriggerSendsOneFrameEach) {
    Start();
    ASSERT_EQ(host->WriteReg(0x0A00, 2), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("TriggerMode_pValue"), 1), kStatusSuccess);
    StreamerConfig config;
    config.fps = 50;
    streamer = std::make_unique<GvspStreamer>(*emulator, config);
    std::string error;
    ASSERT_TRUE(streamer->Start(&error)) << error;
    ASSERT_EQ(host->WriteReg(0x0D00, receiver.Port()), kStatusSuccess);
    ASSERT_EQ(host->WriteReg(0x0D18, 0x7F000001), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("AcquisitionStart_pValue"), 1), kStatusSuccess);
    Frame f;
    EXPECT_FALSE(receiver.Next(&f, 300));
    ASSERT_EQ(host->WriteLE(Address("TriggerSoftware_pValue"), 1), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("TriggerSoftware_pValue"), 1), kStatusSuccess);
    EXPECT_TRUE(receiver.Next(&f, 2000));
    EXPECT_TRUE(receiver.Next(&f, 2000));
    EXPECT_FALSE(receiver.Next(&f, 300));
    EXPECT_EQ(streamer->FramesSent(), 2u);
}

// An enabled frame rate replaces the stream's own (generous bounds: 2 Hz against 50 Hz).
TEST_F(TofStream, EnabledFrameRateSetsThePace) {
    Start();
    ASSERT_EQ(host->WriteReg(0x0A00, 2), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("AcquisitionFrameRateRaw_pValue"), 2), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("AcquisitionFrameRateEnable_pValue"), 1), kStatusSuccess);
    StreamerConfig config;
    config.fps = 50;
    streamer = std::make_unique<GvspStreamer>(*emulator, config);
    std::string error;
    ASSERT_TRUE(streamer->Start(&error)) << error;
    ASSERT_EQ(host->WriteReg(0x0D00, receiver.Port()), kStatusSuccess);
    ASSERT_EQ(host->WriteReg(0x0D18, 0x7F000001), kStatusSuccess);
    ASSERT_EQ(host->WriteLE(Address("AcquisitionStart_pValue"), 1), kStatusSuccess);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_GE(streamer->FramesSent(), 1u);
    EXPECT_LE(streamer->FramesSent(), 5u);
}

}  // namespace

namespace {

// The stream faults of the ordinary camera apply to the raw frames too: a dropped frame
// leaves a gap in the block ids, a dropped packet an incomplete frame.
TEST_F(TofStream, OrdinaryStreamFaultsApply) {
    StartStream("drop-frame=2;drop=3:5");
    Frame f;
    ASSERT_TRUE(receiver.Next(&f, 2000));
    EXPECT_EQ(f.blockId, 1u);
    EXPECT_TRUE(f.complete);
    ASSERT_TRUE(receiver.Next(&f, 2000));
    EXPECT_EQ(f.blockId, 3u);
    EXPECT_FALSE(f.complete);
    ASSERT_TRUE(receiver.Next(&f, 2000));
    EXPECT_EQ(f.blockId, 4u);
}

}  // namespace
