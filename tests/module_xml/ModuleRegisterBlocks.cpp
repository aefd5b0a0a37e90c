#include "ModuleRegisterBlocks.h"

#include <map>

namespace module_xml {
namespace {

const std::map<std::string, std::vector<RegisterBlock>>& Blocks() {
    static const std::map<std::string, std::vector<RegisterBlock>> blocks = {
        {"System.xml",
         {
             {0x4, 4, kRead},
             {0x8, 4, kReadWrite},
             {0xC, 4, kRead},
             {0x44, 4, kReadWrite},
             {0x48, 64, kRead},
             {0x88, 64, kRead},
             {0xC8, 16, kRead},
             {0xD8, 4, kRead},
             {0xDC, 4, kRead},
             {0xE8, 4, kRead},
             {0xEC, 4, kRead},
             {0x100, 256, kRead},
             {0x200, 1024, kRead},
             {0x600, 256, kRead},
             {0x700, 64, kRead},
             {0x740, 256, kRead},
             {0x840, 256, kRead},
             {0x940, 4, kRead},
         }},
        {"Interface.xml",
         {
             {0x0, 256, kRead},
             {0x100, 256, kRead},
             {0x280, 4, kWrite},
             {0x284, 4, kRead},
             {0x288, 4, kRead},
             {0x28C, 4, kRead},
             {0x290, 4, kRead},
             {0x380, 256, kRead},
             {0x480, 4, kRead},
             {0x484, 4, kReadWrite},
             {0x488, 64, kRead},
             {0x4C8, 64, kRead},
             {0x508, 32, kRead},
             {0x548, 4, kRead},
             {0x54C, 4, kRead},
             {0x550, 64, kRead},
             {0x590, 4, kRead},
             {0x5A0, 4, kRead},
             {0x5A4, 4, kRead},
             // GigE additions of the interface module.
             {0x5A8, 8, kReadWrite},
             {0x5B0, 4, kReadWrite},
             {0x5B4, 4, kReadWrite},
         }},
        {"DeviceGEV.xml",
         {
             {0x0, 4, kReadWrite},
             {0x4, 4, kReadWrite},
             {0x8, 256, kRead},
             {0x108, 256, kRead},
             {0x208, 256, kRead},
             {0x308, 256, kRead},
             {0x408, 256, kRead},
             {0x508, 256, kRead},
             {0x608, 256, kRead},
             {0x708, 256, kRead},
             {0x808, 4, kRead},
             {0x840, 256, kRead},
             {0x940, 4, kRead},
             {0x944, 4, kRead},
             {0x948, 4, kRead},
             {0x94C, 4, kReadWrite},
             {0x950, 64, kRead},
             {0x9A0, 4, kReadWrite},
             {0x9A4, 4, kReadWrite},
             // GigE additions of the device module.
             {0xA00, 4, kReadWrite},
             {0xA04, 4, kReadWrite},
             {0xA08, 4, kReadWrite},
             {0xA0C, 4, kRead},
             {0xA1C, 8, kReadWrite},
             {0xA24, 4, kReadWrite},
             {0xA28, 4, kReadWrite},
             {0xA2C, 4, kReadWrite},
         }},
        {"DataStreamGEV.xml",
         {
             {0x0, 256, kRead},
             {0x100, 4, kRead},
             {0x104, 4, kRead},
             {0x108, 4, kRead},
             {0x10C, 4, kRead},
             {0x110, 4, kRead},
             {0x118, 4, kRead},
             {0x11C, 4, kRead},
             {0x120, 4, kRead},
             {0x124, 4, kRead},
             {0x128, 4, kRead},
             {0x130, 4, kRead},
             {0x134, 4, kReadWrite},
             {0x138, 4, kReadWrite},
             {0x13C, 4, kReadWrite},
             {0x140, 4, kReadWrite},
             // GigE additions of the data stream module.
             {0xA00, 8, kRead},
             {0xA08, 8, kRead},
             {0xA10, 8, kRead},
             {0xA18, 8, kRead},
             {0xA20, 8, kRead},
             {0xA28, 8, kRead},
             {0xA30, 8, kRead},
             {0xA38, 4, kReadWrite},
             {0xA3C, 4, kReadWrite},
             {0xA40, 4, kReadWrite},
             {0xA44, 4, kReadWrite},
             {0xA48, 4, kReadWrite},
             {0xA4C, 4, kReadWrite},
             {0xA50, 4, kReadWrite},
             {0xA54, 4, kReadWrite},
             {0xA58, 4, kReadWrite},
             {0xA5C, 4, kReadWrite},
             {0xA60, 4, kReadWrite},
             {0xA64, 4, kReadWrite},
             {0xA68, 20, kReadWrite},
             {0xA7C, 4, kReadWrite},
             {0xA80, 4, kReadWrite},
             {0xA84, 4, kReadWrite},
             {0xA88, 4, kReadWrite},
             {0xA8C, 4, kRead},
             {0xA90, 4, kRead},
             {0xA94, 4, kReadWrite},
             {0xA98, 4, kReadWrite},
         }},
    };
    return blocks;
}

}  // namespace

bool PlacementCheckedOnTheTable(const std::string& file) {
    return file == "DeviceGEV.xml" || file == "DataStreamGEV.xml";
}

const std::vector<RegisterBlock>& ModuleRegisterBlocks(const std::string& file) {
    static const std::vector<RegisterBlock> none;
    const auto it = Blocks().find(file);
    return it != Blocks().end() ? it->second : none;
}

const RegisterBlock* FindBlock(const std::string& file, uint64_t address, uint32_t length) {
    for (const RegisterBlock& b : ModuleRegisterBlocks(file)) {
        if (address >= b.address && address + length <= b.address + b.length) {
            return &b;
        }
    }
    return nullptr;
}

const std::set<std::string>& UnusedRegisterNodesOutsideBlocks(const std::string& file) {
    static const std::map<std::string, std::set<std::string>> nodes = {
        // 0x58C runs from inside the serial number block past its end.
        {"Interface.xml", {"DeviceDisplayName_Reg"}},
    };
    static const std::set<std::string> none;
    const auto it = nodes.find(file);
    return it != nodes.end() ? it->second : none;
}

const std::set<std::string>& DeclaredUnreferencedNodes(const std::string& file) {
    static const std::map<std::string, std::set<std::string>> nodes = {
        {"System.xml", {"Root"}},
        {"Interface.xml", {"Root", "DeviceType_Reg", "DeviceDisplayName_Reg"}},
        {"DeviceGEV.xml", {"Root"}},
        // AnnounceAnytimeEnable and AutoBufferProperties are invisible features outside
        // every category; formulas read the register under AutoBufferProperties.
        {"DataStreamGEV.xml",
         {"Root", "PayloadSize_Reg", "TypeRegIsLocked", "TypeEnableWindowsFilterDriverSettings",
          "DestinationAddrIsLocked", "AnnounceAnytimeEnable", "AutoBufferProperties"}},
    };
    static const std::set<std::string> none;
    const auto it = nodes.find(file);
    return it != nodes.end() ? it->second : none;
}

const std::set<std::string>& RegisterNodesSharingAnAddress(const std::string& file) {
    static const std::map<std::string, std::set<std::string>> nodes = {
        // Both read the library's file name at 0x100.
        {"System.xml", {"TLID_Reg", "TLFileName_Reg"}},
    };
    static const std::set<std::string> none;
    const auto it = nodes.find(file);
    return it != nodes.end() ? it->second : none;
}

const std::vector<std::pair<std::string, std::set<uint64_t>>>& ComputedAddresses(const std::string& file) {
    static const std::map<std::string, std::vector<std::pair<std::string, std::set<uint64_t>>>> addresses = {
        // The configured destination port while not grabbing, the port in use while grabbing.
        {"DataStreamGEV.xml", {{"DestinationPortReg_AdrCalc", {0xA7C, 0xA60}}}},
    };
    static const std::vector<std::pair<std::string, std::set<uint64_t>>> none;
    const auto it = addresses.find(file);
    return it != addresses.end() ? it->second : none;
}

}  // namespace module_xml
