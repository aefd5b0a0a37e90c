#pragma once
// GVCP wire constants, bootstrap registers and the discovery record.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t GVCP_PORT = 3956;
constexpr uint8_t GVCP_KEY = 0x42;
constexpr uint8_t GEV_COMMAND_FLAG_ANSWER = 0x01;
constexpr uint8_t GEV_DISCOVERY_COMMAND_FLAG_BROADCAST_ACK = 0x10;
constexpr size_t GVCP_HEADER_SIZE = 8;

enum _GEV_MESSAGE_TAGS : uint16_t {
    GEV_DISCOVERY_CMD = 0x0002,
    GEV_DISCOVERY_ACK = 0x0003,
    GEV_FORCEIP_CMD = 0x0004,
    GEV_FORCEIP_ACK = 0x0005,
    GEV_PACKETRESEND_CMD = 0x0040,
    GEV_READREG_CMD = 0x0080,
    GEV_READREG_ACK = 0x0081,
    GEV_WRITEREG_CMD = 0x0082,
    GEV_WRITEREG_ACK = 0x0083,
    GEV_READMEM_CMD = 0x0084,
    GEV_READMEM_ACK = 0x0085,
    GEV_WRITEMEM_CMD = 0x0086,
    GEV_WRITEMEM_ACK = 0x0087,
    GEV_EVENT_CMD = 0x00C0,
    GEV_EVENT_ACK = 0x00C1,
    GEV_EVENTDATA_CMD = 0x00C2,
    GEV_EVENTDATA_ACK = 0x00C3,
    GEV_ACTION_CMD = 0x0100,
    GEV_ACTION_ACK = 0x0101,
    GEV_SHUTDOWN_CMD = 0x00FE,
    GEV_SHUTDOWN_ACK = 0x00FF,
    GEV_SETIPCONFIG_CMD = 0x8004,
    GEV_SETIPCONFIG_ACK = 0x8005,
};

enum GEV_BOOTSTRAP_REGISTERS : uint32_t {
    GEV_REG_VERSION = 0x0000,
    GEV_REG_DEVICE_MODE = 0x0004,
    GEV_REG_GVCP_CAPABILITY = 0x0934,
    GEV_REG_HEARTBEAT_TIMEOUT = 0x0938,
    GEV_REG_CCP = 0x0A00,
    GEV_REG_MCP = 0x0B00,
    GEV_REG_MCDA = 0x0B10,
    GEV_REG_MCTT = 0x0B14,
    GEV_REG_MCRC = 0x0B18,
    GEV_REG_SCP0 = 0x0D00,
    GEV_REG_SCDA0 = 0x0D18,
    GEV_REG_STREAM_CHANNEL_STRIDE = 0x40,
};

// GVCP capability bits (counted from the least significant).
constexpr uint32_t GVCP_CAP_CONCATENATION = 1u << 0;
constexpr uint32_t GVCP_CAP_WRITEMEM = 1u << 1;
constexpr uint32_t GVCP_CAP_EVENT = 1u << 3;
constexpr uint32_t GVCP_CAP_EVENTDATA = 1u << 4;
constexpr uint32_t GEV_DEVICE_MODE_BIG_ENDIAN = 1u << 31;

enum _GEV_CONTROL_ACCESS_PRIVILEDGES : uint32_t {
    GEV_EXCLUSIVE_CONTROL_ACCESS = 1,
    GEV_CONTROL_ACCESS = 2,
};

// The discovery record: all fields below are host-order 32-bit words (the
// first 72 bytes), followed by the description strings as received, which
// need not be zero-terminated.
struct GEV_SPECVERSION {
    uint16_t Minor;
    uint16_t Major;
};

struct GEV_DEVICE_MODE {
    uint32_t Value;  // bit 31 Endianess (big-endian device), bits 0-7 CharacterSetIndex
    bool Endianess() const { return (Value >> 31) != 0; }
    uint32_t CharacterSetIndex() const { return Value & 0xFF; }
};

struct GEV_MAC_ADDRESS {
    uint16_t High;  // the two high bytes of the MAC address
    uint16_t Reserved;
    uint32_t Low;  // the four low bytes
};

struct GEV_IP_CONFIG {
    uint32_t Value;  // bit 0 PersistentIP, bit 1 DHCP, bit 2 LLA
    bool PersistentIP() const { return (Value & 1) != 0; }
    bool DHCP() const { return (Value & 2) != 0; }
    bool LLA() const { return (Value & 4) != 0; }
};

struct GEV_IP_ADDRESS {
    uint8_t Reserved[12];
    uint32_t Address;  // IPv4 address
};

struct GV_DEVICE_DESCRIPTION {
    char ManufacturerName[32];
    char ModelName[32];
    char DeviceVersion[32];
    char ManufacturerInformation[48];
    char SerialNumber[16];
    char UserDefinedName[16];
};

struct GEV_DISCOVERY_INFO {
    GEV_SPECVERSION SpecVersion;
    GEV_DEVICE_MODE DeviceMode;
    GEV_MAC_ADDRESS DeviceMacAddress;
    GEV_IP_CONFIG IPConfigOptions;
    GEV_IP_CONFIG IPConfigCurrent;
    GEV_IP_ADDRESS CurrentIP;
    GEV_IP_ADDRESS CurrentSubnetMask;
    GEV_IP_ADDRESS DefaultGateway;
    GV_DEVICE_DESCRIPTION Description;
};

static_assert(sizeof(GEV_DISCOVERY_INFO) == 248, "discovery record is 248 bytes");
static_assert(offsetof(GEV_DISCOVERY_INFO, Description) == 72, "72 converted bytes");

constexpr size_t GEV_DISCOVERY_ACK_SIZE = GVCP_HEADER_SIZE + sizeof(GEV_DISCOVERY_INFO);

// A description field as text: up to its first NUL, never past its end.
template <size_t N>
std::string GevFieldText(const char (&field)[N]) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field, length);
}
