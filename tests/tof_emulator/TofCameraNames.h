// The registers the ToF producer's host register table forwards to the camera under the
// same node name, with their host addresses and sizes, and what the payload controller,
// the processing and the firmware check read from the camera. The camera's description
// must name every one of them.
#ifndef TESTS_TOF_EMULATOR_TOFCAMERANAMES_H
#define TESTS_TOF_EMULATOR_TOFCAMERANAMES_H

#include <cstdint>

struct ForwardedRegister {
    const char* name;  // node name the host table looks up in the camera's description
    uint32_t hostAddress;
    uint32_t length;
    const char* alias;  // a second name the host accepts, or nullptr
};

// Bootstrap band (0x0 .. 0xD04): the camera keeps these at their GigE Vision addresses.
// The masked host registers at 0x0, 0x14 and 0x944 are looked up by their first node name.
const ForwardedRegister cBootstrapRegisters[] = {
    {"DeviceTLVersionMajor", 0x0, 4, nullptr},
    {"GevMACAddress_High_pValue", 0x8, 4, nullptr},
    {"GevMACAddress_Low_pValue", 0xC, 4, nullptr},
    {"GevCurrentIPConfigurationLLA_pValue", 0x14, 4, nullptr},
    {"GevCurrentIPAddress_pValue", 0x24, 4, nullptr},
    {"GevCurrentSubnetMask_pValue", 0x34, 4, nullptr},
    {"GevCurrentDefaultGateway_pValue", 0x44, 4, nullptr},
    {"DeviceVendorName_pValue", 0x48, 32, nullptr},
    {"DeviceModelName_pValue", 0x68, 32, nullptr},
    {"DeviceVersion_pValue", 0x88, 32, nullptr},
    {"DeviceManufacturerInfo_pValue", 0xA8, 48, nullptr},
    {"DeviceSerialNumber_pValue", 0xD8, 16, nullptr},
    {"GevPersistentIPAddress_pValue", 0x64C, 4, nullptr},
    {"GevPersistentSubnetMask_pValue", 0x65C, 4, nullptr},
    {"GevPersistentDefaultGateway_pValue", 0x66C, 4, nullptr},
    {"GevTimestampTickFrequency_High_pValue", 0x93C, 4, nullptr},
    {"GevTimestampTickFrequency_Low_pValue", 0x940, 4, nullptr},
    {"GevTimestampControlLatch_Reg", 0x944, 4, nullptr},
    {"GevTimestampValue_High_pValue", 0x948, 4, nullptr},
    {"GevTimestampValue_Low_pValue", 0x94C, 4, nullptr},
    {"GevSCPSPacketSize_pValue", 0xD04, 4, nullptr},
};

// Feature bands (0x1000000 .. 0x1000204 and 0x1100000 .. 0x1100014): the camera has its own
// addresses for these, all different from the host's.
const ForwardedRegister cFeatureRegisters[] = {
    {"SensorWidth_pValue", 0x1100000, 4, nullptr},
    {"SensorHeight_pValue", 0x1100004, 4, nullptr},
    {"Scan3dPrincipalPointU_pValue", 0x1100008, 4, nullptr},
    {"Scan3dPrincipalPointV_pValue", 0x110000C, 4, nullptr},
    {"Scan3dFocalLength_pValue", 0x1100010, 4, nullptr},
    {"Scan3dFocalLengthY_pValue", 0x1100014, 4, nullptr},
    {"WorkingRangeMin_pValue", 0x1000034, 4, nullptr},
    {"WorkingRangeMax_pValue", 0x1000038, 4, nullptr},
    {"DepthMin_pValue", 0x100003C, 4, nullptr},
    {"DepthMax_pValue", 0x1000040, 4, nullptr},
    {"AcquisitionStart_pValue", 0x1000058, 4, nullptr},
    {"AcquisitionStop_pValue", 0x100005C, 4, nullptr},
    {"AcquisitionFrameRateRaw_pValue", 0x1000060, 4, nullptr},
    {"AcquisitionFrameRateRaw_pMax", 0x1000064, 4, nullptr},
    {"AcquisitionFrameRateEnable_pValue", 0x1000068, 4, nullptr},
    {"TriggerMode_pValue", 0x100006C, 4, nullptr},
    {"TriggerSoftware_pValue", 0x1000070, 4, nullptr},
    {"ExposureTimeRaw_pValue", 0x1000074, 4, nullptr},
    {"Scan3dProcessing_pValue", 0x1000078, 4, nullptr},
    {"OperatingMode_pValue", 0x100007C, 4, nullptr},
    {"FastMode_pValue", 0x1000080, 4, nullptr},
    {"Scan3dCoordinateOffset_pValue", 0x10000B4, 4, nullptr},
    {"Scan3dInvalidDataFlag_pValue", 0x10000B8, 4, nullptr},
    {"Scan3dCalibrationOffset_pValue", 0x10000C8, 4, nullptr},
    {"DeviceReset_pValue", 0x10000CC, 4, nullptr},
    {"DeviceTemperatureSelector_pValue", 0x10000D0, 4, nullptr},
    {"DeviceTemperature_pValue", 0x10000D4, 4, nullptr},
    {"TemperatureState_pValue", 0x10000D8, 4, nullptr},
    {"LastError_pValue", 0x10000DC, 4, nullptr},
    {"ClearLastError_pValue", 0x10000E0, 4, nullptr},
    {"DeviceFirmwareVersion_pValue", 0x10000E4, 256, "DeviceFirmwareVersion_Reg"},
    {"FilterSpatial_pValue", 0x10001E4, 4, nullptr},
    {"FilterTemporal_pValue", 0x10001E8, 4, nullptr},
    {"FilterStrength_pValue", 0x10001EC, 4, nullptr},
    {"ConfidenceThreshold_pValue", 0x10001F0, 4, nullptr},
    {"OutlierRemoval_pValue", 0x10001F4, 4, nullptr},
    {"GammaCorrection_pValue", 0x10001F8, 4, nullptr},
    {"ThermalDriftCorrection_pValue", 0x10001FC, 4, nullptr},
    {"ThermalDriftCorrection_pIsAvailable", 0x1000200, 4, nullptr},
};

#endif
