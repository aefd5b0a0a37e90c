// A GigE device module opened directly (without the exported functions) on an
// in-process emulator on loopback.
#pragma once

#include "CameraDevicePortGEV.h"
#include "CameraEventStreamGEV.h"
#include "DeviceGEV.h"
#include "DeviceInfoGEV.h"

#include "Emulator.h"
#include "gxapi/CControlChannel.h"

#include <GenTLProducerBase/HandleMapper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <unistd.h>

namespace gigetest {
// GVCP capabilities with EVENT and EVENTDATA besides the emulator's defaults.
constexpr uint32_t kCapabilitiesWithEvents = 0xC000001F;

// The device with its internals in reach and a hook around the device-loss call.
class TestDevice : public CDeviceGEV {
public:
    using CDeviceGEV::CDeviceGEV;
    GxImp::CControlChannel* Channel() { return static_cast<GxImp::CControlChannel*>(m_pControlChannel); }
    CCameraEventStreamGEV* EventStream() { return m_psEventStream.get(); }
    CCameraDevicePortGEV* Port() { return dynamic_cast<CCameraDevicePortGEV*>(m_psCameraDevicePort.get()); }
    std::function<void()> aroundRemoval;  // runs before the device's own handling
    std::atomic<int> removalsDone{0};
    void OnSurpriseRemoval() override {
        if (aroundRemoval) aroundRemoval();
        CDeviceGEV::OnSurpriseRemoval();
        ++removalsDone;
    }
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old.reset(new std::string(old));
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::unique_ptr<std::string> m_old;
};

inline sockaddr_in Ipv4(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// The emulator's description padded so that its size is not a multiple of four.
inline std::string OddSizedXmlFile() {
    std::ifstream in(EMULATOR_XML_PATH, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (xml.size() % 4 != 1) xml += '\n';
    char path[] = "/tmp/gige_device_XXXXXX.xml";
    const int fd = mkstemps(path, 4);
    if (fd < 0) return "";
    const ssize_t written = write(fd, xml.data(), xml.size());
    close(fd);
    return written == ssize_t(xml.size()) ? std::string(path) : std::string();
}

class DeviceTest : public testing::Test {
protected:
    void SetUp() override {
        xmlPath = OddSizedXmlFile();
        ASSERT_FALSE(xmlPath.empty());
        config.bindAddress = "127.0.0.1";
        config.port = 0;
        config.subnetMask = "255.0.0.0";
        config.xmlPath = xmlPath;
        config.capabilities = kCapabilitiesWithEvents;
    }
    void TearDown() override {
        devices.clear();
        if (emulator) emulator->Stop();
        if (!xmlPath.empty()) unlink(xmlPath.c_str());
    }
    void StartEmulator() {
        emulator.reset(new gevemu::Emulator(config));
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        std::ifstream in(xmlPath, std::ios::binary);
        xml.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A device record as discovery would build it for the loopback emulator.
    EnumerationInfoPtr Record() {
        GEV_DISCOVERY_INFO info;
        std::memset(&info, 0, sizeof info);
        std::strcpy(info.Description.ManufacturerName, "Kivra");
        std::strcpy(info.Description.ModelName, "GevEmulator");
        std::strcpy(info.Description.SerialNumber, "EMU00001");
        info.DeviceMacAddress.High = 0x024b;
        info.DeviceMacAddress.Low = 0x56000001;
        info.CurrentIP.Address = 0x7F000001;
        info.CurrentSubnetMask.Address = 0xFF000000;
        const sockaddr_in device = emulator->Address();
        const sockaddr_in host = Ipv4("127.0.0.1", 0);
        return EnumerationInfoPtr(new CDeviceInfoGEV(reinterpret_cast<const sockaddr*>(&device), &info,
                                                     reinterpret_cast<const sockaddr*>(&host)));
    }
    boost::shared_ptr<TestDevice> NewDevice(DEVICE_ACCESS_FLAGS flags) {
        boost::shared_ptr<TestDevice> device(new TestDevice(Record(), nullptr, flags));
        devices.push_back(device);
        return device;
    }
    boost::shared_ptr<TestDevice> Open(DEVICE_ACCESS_FLAGS flags = DEVICE_ACCESS_CONTROL) {
        boost::shared_ptr<TestDevice> device = NewDevice(flags);
        const GC_ERROR rc = device->Initialize();
        EXPECT_EQ(rc, GC_ERR_SUCCESS);
        return rc == GC_ERR_SUCCESS ? device : boost::shared_ptr<TestDevice>();
    }
    size_t CountRequests(uint16_t command, uint32_t firstAddress = ~0u) {
        size_t n = 0;
        for (const gevemu::RequestRecord& r : emulator->Requests())
            n += r.command == command && (firstAddress == ~0u || r.firstAddress == firstAddress);
        return n;
    }
    // Writes the First URL register (512 bytes at 0x200) of the emulator.
    void SetFirstUrl(const std::string& url) {
        std::vector<uint8_t> field(512, 0);
        std::memcpy(field.data(), url.data(), std::min<size_t>(url.size(), 512));
        for (uint32_t i = 0; i < 512; i += 4)
            emulator->SetRegister(0x200 + i, uint32_t(field[i]) << 24 | uint32_t(field[i + 1]) << 16 |
                                                 uint32_t(field[i + 2]) << 8 | field[i + 3]);
    }
    static uint32_t ReadModuleReg(IPort& port, uint64_t address) {
        uint32_t value = 0;
        size_t size = 4;
        EXPECT_EQ(port.ReadPort(address, &value, &size), GC_ERR_SUCCESS);
        return value;
    }
    static void WriteModuleReg(IPort& port, uint64_t address, uint32_t value) {
        size_t size = 4;
        EXPECT_EQ(port.WritePort(address, &value, &size), GC_ERR_SUCCESS);
    }

    gevemu::EmulatorConfig config;
    std::unique_ptr<gevemu::Emulator> emulator;
    std::string xmlPath;
    std::string xml;
    std::vector<boost::shared_ptr<TestDevice>> devices;
};
}  // namespace gigetest
