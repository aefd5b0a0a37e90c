#pragma once
// The emulator's time-of-flight camera of the tarno family: its description file
// (TofCamera.xml, with the chosen variant), the feature registers that file declares,
// their values and what writing them sets off. The GigE Vision bootstrap registers stay
// the emulator's own; this class owns the feature band from 0x10000 on, whose integer
// and float registers are little-endian, as the description says.

#include "DeviceMemory.h"

#include <cstdint>
#include <map>
#include <string>

namespace gevemu {

struct TofConfig {
    bool enabled = false;
    // Text of the firmware version register (256 bytes).
    std::string firmwareVersion = "2.1.0";
    // Name of the firmware version register node: "DeviceFirmwareVersion_Reg" (the
    // camera family's own) or "DeviceFirmwareVersion_pValue".
    std::string firmwareNode = "DeviceFirmwareVersion_Reg";
    // Camera intrinsics in pixels; deliberately off-centre and fy != f.
    float cx = 318.5f;
    float cy = 243.25f;
    float f = 612.5f;
    float fy = 610.75f;
    // Seed of the raw frames (TofFrameGenerator.h).
    uint32_t frameSeed = 1;
    // Frames of GenerateTofSceneFrame instead of GenerateTofRawFrame.
    bool scene = false;
};

class TofCamera {
public:
    static constexpr uint32_t kFeatureBandStart = 0x10000;
    static constexpr uint32_t kMono16 = 0x01100007;

    explicit TofCamera(TofConfig config) : m_config(std::move(config)) {}

    // Reads the description file and applies the variant; false with a message on failure.
    bool LoadDescription(const std::string& path, std::string* xml, std::string* error) const;

    // Defines the feature registers that xml declares and gives them their start values.
    bool BuildMemory(const std::string& xml, DeviceMemory& memory, std::string* error);

    // Writes of the host reach the camera's behaviour here (value as read little-endian).
    void AfterWrite(DeviceMemory& memory, uint32_t address);

    // Device address of a register node of the description; 0 when it has none.
    uint32_t Address(const std::string& name) const;
    uint32_t Get(const DeviceMemory& memory, const std::string& name) const;
    void Set(DeviceMemory& memory, const std::string& name, uint32_t value) const;
    void SetFloat(DeviceMemory& memory, const std::string& name, float value) const;

    const TofConfig& Config() const { return m_config; }

    static uint32_t GetLE(const DeviceMemory& memory, uint32_t address);
    static void SetLE(DeviceMemory& memory, uint32_t address, uint32_t value);

private:
    struct Node {
        uint32_t address;
        uint32_t length;
    };

    TofConfig m_config;
    std::map<std::string, Node> m_nodes;
};

}  // namespace gevemu
