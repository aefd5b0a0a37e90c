#include "TofCamera.h"

#include "TofFrameGenerator.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace gevemu {
namespace {

const char* const kFirmwareNodeInFile = "DeviceFirmwareVersion_Reg";

struct Range {
    uint32_t min, max;
};
// Working range of each operating mode (ShortRange, LongRange), in millimetres.
const Range kWorkingRange[2] = {{200, 4000}, {500, 7500}};
// Temperature of each sensor the selector names (CPU, Sensorboard, Illumination).
const float kTemperature[3] = {45.5f, 38.25f, 51.0f};

std::string ElementText(const std::string& node, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const size_t at = node.find(open);
    if (at == std::string::npos) return "";
    const size_t from = at + open.size();
    const size_t to = node.find("</" + tag + ">", from);
    return to == std::string::npos ? "" : node.substr(from, to - from);
}

std::string Attribute(const std::string& node, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = node.find(key);
    if (at == std::string::npos || at > node.find('>')) return "";
    const size_t from = at + key.size();
    return node.substr(from, node.find('"', from) - from);
}

}  // namespace

uint32_t TofCamera::GetLE(const DeviceMemory& memory, uint32_t address) {
    uint8_t b[4] = {};
    memory.Read(address, 4, b);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void TofCamera::SetLE(DeviceMemory& memory, uint32_t address, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    memory.SetBytes(address, b, 4);
}

bool TofCamera::LoadDescription(const std::string& path, std::string* xml, std::string* error) const {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (m_config.firmwareNode != kFirmwareNodeInFile) {
        if (m_config.firmwareNode != "DeviceFirmwareVersion_pValue") {
            *error = "firmware register node must be DeviceFirmwareVersion_Reg or DeviceFirmwareVersion_pValue";
            return false;
        }
        const std::string from = kFirmwareNodeInFile;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, from.size(), m_config.firmwareNode);
    }
    *xml = std::move(text);
    return true;
}

bool TofCamera::BuildMemory(const std::string& xml, DeviceMemory& memory, std::string* error) {
    static const char* const kRegisterNodes[] = {"IntReg",    "MaskedIntReg", "FloatReg",
                                                 "StringReg", "StructReg",    "Register"};
    m_nodes.clear();
    for (const char* kind : kRegisterNodes) {
        const std::string open = std::string("<") + kind + " ";
        const std::string close = std::string("</") + kind + ">";
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t end = xml.find(close, at);
            if (end == std::string::npos) {
                *error = std::string("unterminated ") + kind + " in the description";
                return false;
            }
            const std::string node = xml.substr(at, end - at);
            std::string name = Attribute(node, "Name");
            if (name.empty()) name = Attribute(node, "Comment");
            const uint32_t address = uint32_t(std::strtoul(ElementText(node, "Address").c_str(), nullptr, 0));
            const uint32_t length = uint32_t(std::strtoul(ElementText(node, "Length").c_str(), nullptr, 0));
            if (name.empty() || length == 0) {
                *error = std::string("unreadable ") + kind + " in the description";
                return false;
            }
            m_nodes[name] = Node{address, length};
            if (address < kFeatureBandStart || memory.IsDefined(address)) continue;
            const bool readOnly = ElementText(node, "AccessMode") == "RO";
            memory.Define(address, length, readOnly ? Access::ReadOnly : Access::ReadWrite);
        }
    }
    static const char* const kRequired[] = {"SensorWidth_pValue",
                                            "SensorHeight_pValue",
                                            "Width_pValue",
                                            "Height_pValue",
                                            "PixelFormat_pValue",
                                            "PayloadSize_pValue",
                                            "AcquisitionStart_pValue",
                                            "AcquisitionStop_pValue",
                                            "AcquisitionMode_Reg",
                                            "Scan3dPrincipalPointU_pValue",
                                            "Scan3dPrincipalPointV_pValue",
                                            "Scan3dFocalLength_pValue",
                                            "Scan3dFocalLengthY_pValue",
                                            "WorkingRangeMax_pValue"};
    for (const char* name : kRequired)
        if (Address(name) < kFeatureBandStart) {
            *error = std::string("the description lacks the feature register ") + name;
            return false;
        }
    const uint32_t firmware = Address(m_config.firmwareNode);
    if (firmware < kFeatureBandStart) {
        *error = "the description lacks the firmware version register " + m_config.firmwareNode;
        return false;
    }

    Set(memory, "SensorWidth_pValue", kTofSensorWidth);
    Set(memory, "SensorHeight_pValue", kTofSensorHeight);
    Set(memory, "Width_pValue", kTofRawWidth);
    Set(memory, "Height_pValue", kTofRawHeight);
    Set(memory, "WidthMax_pValue", kTofRawWidth);
    Set(memory, "HeightMax_pValue", kTofRawHeight);
    Set(memory, "PixelFormat_pValue", kMono16);
    Set(memory, "PayloadSize_pValue", uint32_t(kTofRawBytes));
    Set(memory, "AcquisitionMode_Reg", 0);  // Continuous
    Set(memory, "AcquisitionFrameRateRaw_pValue", 30);
    Set(memory, "AcquisitionFrameRateRaw_pMax", 60);
    Set(memory, "ExposureTimeRaw_pValue", 500);
    Set(memory, "OperatingMode_pValue", 1);  // LongRange
    Set(memory, "WorkingRangeMin_pValue", kWorkingRange[1].min);
    Set(memory, "WorkingRangeMax_pValue", kWorkingRange[1].max);
    Set(memory, "DepthMin_pValue", kWorkingRange[1].min);
    Set(memory, "DepthMax_pValue", kWorkingRange[1].max);
    Set(memory, "Scan3dProcessing_pValue", 1);
    Set(memory, "Scan3dInvalidDataFlag_pValue", 1);
    Set(memory, "ConfidenceThreshold_pValue", 20);
    Set(memory, "FilterSpatial_pValue", 1);
    Set(memory, "FilterTemporal_pValue", 1);
    Set(memory, "FilterStrength_pValue", 100);
    Set(memory, "OutlierRemoval_pValue", 1);
    Set(memory, "ThermalDriftCorrection_pValue", 1);
    Set(memory, "ThermalDriftCorrection_pIsAvailable", 1);
    Set(memory, "IlluminationCurrent_Reg", 850);
    SetFloat(memory, "DeviceTemperature_pValue", kTemperature[0]);
    SetFloat(memory, "Scan3dPrincipalPointU_pValue", m_config.cx);
    SetFloat(memory, "Scan3dPrincipalPointV_pValue", m_config.cy);
    SetFloat(memory, "Scan3dFocalLength_pValue", m_config.f);
    SetFloat(memory, "Scan3dFocalLengthY_pValue", m_config.fy);
    SetFloat(memory, "Scan3dCoordinateOffset_pValue", 0.0f);
    SetFloat(memory, "Scan3dCalibrationOffset_pValue", 0.0f);
    std::string text = m_config.firmwareVersion;
    text.resize(m_nodes[m_config.firmwareNode].length, '\0');
    memory.SetBytes(firmware, text.data(), text.size());
    if (const uint32_t calibration = Address("CalibrationBlock")) {
        uint8_t block[64];
        for (size_t i = 0; i < sizeof block; ++i) block[i] = uint8_t(i * 37u + 11u);
        memory.SetBytes(calibration, block, sizeof block);
    }
    return true;
}

void TofCamera::AfterWrite(DeviceMemory& memory, uint32_t address) {
    if (address == 0) return;
    if (address == Address("OperatingMode_pValue")) {
        const Range r = kWorkingRange[Get(memory, "OperatingMode_pValue") != 0 ? 1 : 0];
        Set(memory, "WorkingRangeMin_pValue", r.min);
        Set(memory, "WorkingRangeMax_pValue", r.max);
        for (const char* name : {"DepthMin_pValue", "DepthMax_pValue"}) {
            const uint32_t v = Get(memory, name);
            Set(memory, name, v < r.min ? r.min : v > r.max ? r.max : v);
        }
    } else if (address == Address("DeviceTemperatureSelector_pValue")) {
        const uint32_t selector = Get(memory, "DeviceTemperatureSelector_pValue");
        SetFloat(memory, "DeviceTemperature_pValue", kTemperature[selector < 3 ? selector : 0]);
    } else if (address == Address("ClearLastError_pValue")) {
        Set(memory, "LastError_pValue", 0);
    } else if (address == Address("AcquisitionStart_pValue") && Get(memory, "AcquisitionStart_pValue") != 0) {
        Set(memory, "AcquisitionStatus", 0x3);  // active, illumination on
    } else if (address == Address("AcquisitionStop_pValue") && Get(memory, "AcquisitionStop_pValue") != 0) {
        Set(memory, "AcquisitionStatus", 0);
    }
    // Command registers clear themselves once executed, so that a host polling them sees
    // the command done.
    for (const char* command : {"AcquisitionStart_pValue", "AcquisitionStop_pValue", "TriggerSoftware_pValue",
                                "DeviceReset_pValue", "ClearLastError_pValue"})
        if (address == Address(command)) Set(memory, command, 0);
}

uint32_t TofCamera::Address(const std::string& name) const {
    const auto it = m_nodes.find(name);
    return it == m_nodes.end() ? 0 : it->second.address;
}

uint32_t TofCamera::Get(const DeviceMemory& memory, const std::string& name) const {
    const uint32_t address = Address(name);
    return address >= kFeatureBandStart ? GetLE(memory, address) : 0;
}

void TofCamera::Set(DeviceMemory& memory, const std::string& name, uint32_t value) const {
    const uint32_t address = Address(name);
    if (address >= kFeatureBandStart) SetLE(memory, address, value);
}

void TofCamera::SetFloat(DeviceMemory& memory, const std::string& name, float value) const {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Set(memory, name, bits);
}

}  // namespace gevemu
