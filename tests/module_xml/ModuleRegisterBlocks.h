// The register blocks that each module's register map declares, as a table. The
// in-memory oracle runs on it. Register placement is checked against the real maps
// through the module ports (tests/module_xml_port): system and interface always,
// device and data stream in the network test bed, where that folder also checks
// this table against the real maps. The placement check of this folder runs on the
// table only for the modules that need a camera.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace module_xml {

enum BlockAccess : unsigned { kRead = 1, kWrite = 2, kReadWrite = 3 };

struct RegisterBlock {
    uint64_t address;
    uint32_t length;
    unsigned access;  // BlockAccess bits
};

// Whether register placement for the file is checked on this table here: the
// modules whose real map is reached only with a camera (device, data stream).
bool PlacementCheckedOnTheTable(const std::string& file);

// Blocks of the module that the file describes (the description block itself
// excluded); empty for an unknown file.
const std::vector<RegisterBlock>& ModuleRegisterBlocks(const std::string& file);

// The block that holds [address, address + length), or null.
const RegisterBlock* FindBlock(const std::string& file, uint64_t address, uint32_t length);

// Register nodes that the description declares but no other node uses and whose
// address lies outside every block: they are never read.
const std::set<std::string>& UnusedRegisterNodesOutsideBlocks(const std::string& file);

// Nodes that the description declares without any other node naming them.
const std::set<std::string>& DeclaredUnreferencedNodes(const std::string& file);

// Register nodes that share their address with another register node.
const std::set<std::string>& RegisterNodesSharingAnAddress(const std::string& file);

// For every register address computed by a formula: the formula node and the
// addresses it can give.
const std::vector<std::pair<std::string, std::set<uint64_t>>>& ComputedAddresses(const std::string& file);

}  // namespace module_xml
