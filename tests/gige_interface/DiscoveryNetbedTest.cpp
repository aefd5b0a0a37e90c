// ProducerGigE's interface module lists the cameras of the network test bed, through the
// exported functions only. Runs inside tests/netbed/netbed.sh, never on real interfaces.
#include "BedConsumerTest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace GenTL;

namespace {

const int32_t cDeviceInfoIpAddress = 38645;

std::string Env(const std::string& name) { return BedEnv(name); }

class Discovery : public CBedConsumerTest {
protected:
    std::vector<std::string> Update(bool8_t* changed = nullptr) {
        EXPECT_EQ(gentl.IFUpdateDeviceList(hIF, changed, 500), GC_ERR_SUCCESS);
        uint32_t count = 0;
        EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < count; ++i) {
            char id[256] = {0};
            size_t size = sizeof(id);
            EXPECT_EQ(gentl.IFGetDeviceID(hIF, i, id, &size), GC_ERR_SUCCESS);
            ids.push_back(id);
        }
        return ids;
    }

    std::string DeviceInfo(const std::string& id, int32_t cmd) {
        INFO_DATATYPE type = 0;
        char text[256] = {0};
        size_t size = sizeof(text);
        EXPECT_EQ(gentl.IFGetDeviceInfo(hIF, id.c_str(), cmd, &type, text, &size), GC_ERR_SUCCESS) << cmd;
        return text;
    }

    std::string ReadText(uint64_t address, size_t length) {
        std::vector<char> text(length + 1, '\0');
        size_t size = length;
        EXPECT_EQ(gentl.GCReadPort(hIF, address, text.data(), &size), GC_ERR_SUCCESS);
        return text.data();
    }

    template <class T>
    T ReadValue(uint64_t address) {
        T value = 0;
        size_t size = sizeof(value);
        EXPECT_EQ(gentl.GCReadPort(hIF, address, &value, &size), GC_ERR_SUCCESS);
        return value;
    }

    static bool Contains(const std::vector<std::string>& ids, const std::string& serial) {
        for (const std::string& id : ids)
            if (id.find("(" + serial + ")") != std::string::npos) return true;
        return false;
    }
};

}  // namespace

// Bed: EMU-1 and a ToF emulator on subnet 1, EMU-2 on subnet 2, the independent simulator.
TEST_F(Discovery, ListsEveryCameraOnceAndHidesTimeOfFlightCameras) {
    bool8_t changed = false;
    const std::vector<std::string> ids = Update(&changed);
    EXPECT_TRUE(changed);
    const int cameras = std::atoi(Env("NETBED_CAMERAS").c_str());
    const bool tofListed = Env("GEV_GENTL_ENABLE_TOF_DEVICES") == "1";
    EXPECT_EQ(static_cast<int>(ids.size()), tofListed ? cameras : cameras - 1);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << "each camera once";
    for (int c = 0; c < cameras; ++c) {
        const std::string serial = Env("NETBED_CAM" + std::to_string(c) + "_SERIAL");
        const bool isToF = serial.find("TOF") != std::string::npos;
        EXPECT_EQ(Contains(ids, serial), !isToF || tofListed) << serial;
    }
    EXPECT_EQ(Update(&changed).size(), ids.size());
    EXPECT_FALSE(changed) << "the same cameras again";
}

TEST_F(Discovery, AnInfiniteTimeoutDoesNotHoldTheInterfaceForever) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, GENTL_INFINITE), GC_ERR_SUCCESS);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(60)) << "discovery under the interface lock is bounded";
    uint32_t count = 0;
    EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    EXPECT_GT(count, 0u);
}

TEST_F(Discovery, DeviceInformationAndTheSelectedDeviceRegisters) {
    const std::vector<std::string> ids = Update();
    ASSERT_FALSE(ids.empty());
    const int cameras = std::atoi(Env("NETBED_CAMERAS").c_str());
    for (uint32_t i = 0; i < ids.size(); ++i) {
        const std::string& id = ids[i];
        std::string ip;
        for (int c = 0; c < cameras; ++c) {
            const std::string serial = Env("NETBED_CAM" + std::to_string(c) + "_SERIAL");
            if (id.find("(" + serial + ")") != std::string::npos) ip = Env("NETBED_CAM" + std::to_string(c) + "_IP");
        }
        ASSERT_FALSE(ip.empty()) << id;
        EXPECT_EQ(DeviceInfo(id, cDeviceInfoIpAddress), ip) << id;
        EXPECT_EQ(DeviceInfo(id, DEVICE_INFO_TLTYPE), "GEV");
        EXPECT_EQ(DeviceInfo(id, DEVICE_INFO_ID), id);
        uint32_t index = i;
        size_t size = sizeof(index);
        ASSERT_EQ(gentl.GCWritePort(hIF, 0x484, &index, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(ReadValue<uint32_t>(0x484), i);
        EXPECT_EQ(ReadText(0x380, 256), id) << "selected device id";
        EXPECT_EQ(ReadText(0x4C8, 64), DeviceInfo(id, DEVICE_INFO_MODEL));
        in_addr a;
        inet_pton(AF_INET, ip.c_str(), &a);
        EXPECT_EQ(ReadValue<uint32_t>(0x5B0), ntohl(a.s_addr)) << "selected device IP address";
        if (id.find("GevEmulator") != std::string::npos) {
            // Our emulator announces the bed's mask; the independent simulator announces none.
            const uint32_t mask = Env("NETBED_PREFIX") == "24" ? 0xFFFFFF00u : 0xFFFF0000u;
            EXPECT_EQ(ReadValue<uint32_t>(0x5B4), mask) << "selected device subnet mask";
            EXPECT_NE(ReadValue<uint64_t>(0x5A8), 0u) << "selected device MAC address";
        }
    }
    EXPECT_EQ(ReadValue<uint32_t>(0x290), ids.size() - 1) << "selector maximum";
}

TEST_F(Discovery, AVanishedCameraLeavesTheListUnlessItIsOpen) {
    const std::vector<std::string> ids = Update();
    ASSERT_EQ(ids.size(), 2u) << "bed: two emulators";
    const std::string serial0 = Env("NETBED_CAM0_SERIAL");
    const std::string serial1 = Env("NETBED_CAM1_SERIAL");
    std::string id0;
    for (const std::string& id : ids)
        if (id.find("(" + serial0 + ")") != std::string::npos) id0 = id;
    ASSERT_FALSE(id0.empty());
    DEV_HANDLE hDev = nullptr;
    ASSERT_EQ(gentl.IFOpenDevice(hIF, id0.c_str(), DEVICE_ACCESS_READONLY, &hDev), GC_ERR_SUCCESS);
    for (const char* pid : {"NETBED_CAM0_PID", "NETBED_CAM1_PID"}) {
        ASSERT_FALSE(Env(pid).empty());
        kill(std::atoi(Env(pid).c_str()), SIGKILL);
    }
    bool8_t changed = false;
    std::vector<std::string> now = Update(&changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(now.size(), 1u) << "the open camera keeps its entry";
    EXPECT_EQ(now[0], id0);
    EXPECT_FALSE(Contains(now, serial1));
    EXPECT_EQ(gentl.DevClose(hDev), GC_ERR_SUCCESS);
    now = Update(&changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(now.empty());
    EXPECT_EQ(ReadText(0x380, 256), "No device selected");
    EXPECT_EQ(ReadText(0x550, 64), "No Device selected");
}

TEST_F(Discovery, AFiniteTimeoutAboveFiveSecondsIsHonoured) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(gentl.IFUpdateDeviceList(hIF, nullptr, 6500), GC_ERR_SUCCESS);
    const long took =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    // Discovery ends after a quiet period of the whole timeout: not cut to five seconds.
    EXPECT_GE(took, 6400);
    EXPECT_LT(took, 60000);
    uint32_t count = 0;
    EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    EXPECT_GT(count, 0u);
}

// The list command register is written with the sizes a consumer may use: every write the
// register accepts discovers, and the module stays usable by other threads meanwhile.
TEST_F(Discovery, TheListCommandOfAnySizeDiscoversWithoutTheModuleLock) {
    const struct {
        uint64_t address;
        size_t size;
        bool accepted;
    } cases[] = {
        {0x280, 4, true}, {0x280, 1, true}, {0x280, 2, true},  {0x282, 2, true},
        {0x280, 0, true}, {0x283, 1, true}, {0x280, 8, false},
    };
    for (const auto& c : cases) {
        const std::string what = "address " + std::to_string(c.address) + " size " + std::to_string(c.size);
        const uint8_t value[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        GC_ERROR rc = GC_ERR_SUCCESS;
        std::thread writer([&] {
            size_t size = c.size;
            started = true;
            rc = gentl.GCWritePort(hIF, c.address, value, &size);
            done = true;
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Reads of the module while the write runs: a module lock held over the network
        // lets none of them through before the discovery ends.
        int readsDuringWrite = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done && std::chrono::steady_clock::now() < end) {
            uint32_t max = 0;
            size_t size = sizeof(max);
            EXPECT_EQ(gentl.GCReadPort(hIF, 0x290, &max, &size), GC_ERR_SUCCESS) << what;
            if (!done) ++readsDuringWrite;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        writer.join();
        if (c.accepted) {
            EXPECT_EQ(rc, GC_ERR_SUCCESS) << what;
            EXPECT_GE(readsDuringWrite, 3) << what << ": the discovery held the module lock";
        } else {
            EXPECT_NE(rc, GC_ERR_SUCCESS) << what;
        }
    }
    uint32_t count = 0;
    EXPECT_EQ(gentl.IFGetNumDevices(hIF, &count), GC_ERR_SUCCESS);
    EXPECT_GT(count, 0u);
}
