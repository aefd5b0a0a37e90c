// The register list that builds the host table and the register nodes of tarno_host.xml
// agree one to one: every list entry has its nodes at its address, every node address
// has its list entry, with the same names, value kinds, lengths and access.
#include "HostXmlDocument.h"
#include "ListedRegisters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

using host_registers::HostRegisterNodes;
using host_registers::HostRegisterNodesByAddress;
using host_registers::kListedRegisters;
using host_registers::ListedRegister;
using host_registers::RegisterNode;

namespace {

std::string SharedRegisterName(uint64_t address) {
    char name[32];
    std::snprintf(name, sizeof(name), "SR_0x%llx", static_cast<unsigned long long>(address));
    return name;
}

// The list's value kind for one node.
std::string KindOf(const RegisterNode& n) {
    if (n.kind == "FloatReg") return "Float";
    if (n.kind == "StringReg") return "Str" + std::to_string(n.length);
    return "UInt";
}

}  // namespace

TEST(HostRegisterList, CountsOfNodesAndRegisters) {
    std::map<std::string, int> kinds;
    for (const RegisterNode& n : HostRegisterNodes()) ++kinds[n.kind];
    EXPECT_EQ(kinds["IntReg"], 74);
    EXPECT_EQ(kinds["FloatReg"], 11);
    EXPECT_EQ(kinds["StringReg"], 6);
    EXPECT_EQ(kinds["MaskedIntReg"], 6);
    EXPECT_EQ(HostRegisterNodesByAddress().size(), 94u);
    EXPECT_EQ(host_registers::kListedRegisterCount, 94u);
    int host = 0;
    for (const ListedRegister& r : kListedRegisters) host += std::string(r.servedBy) == "Host";
    EXPECT_EQ(host, 34) << "registers the payload controller answers";
}

TEST(HostRegisterList, EveryListedRegisterHasItsNodes) {
    const auto byAddress = HostRegisterNodesByAddress();
    std::set<std::string> names;
    for (const ListedRegister& r : kListedRegisters) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(names.insert(r.name).second) << "listed twice";
        const auto it = byAddress.find(r.address);
        ASSERT_NE(it, byAddress.end()) << "no register node at its address";
        const std::vector<RegisterNode>& nodes = it->second;
        const bool masked = nodes.front().kind == "MaskedIntReg";
        if (masked) {
            EXPECT_EQ(r.name, SharedRegisterName(r.address)) << "masked nodes share one SR_0x register";
        } else {
            ASSERT_EQ(nodes.size(), 1u) << "only masked nodes may share an address";
            EXPECT_EQ(r.name, nodes.front().name);
        }
        for (const RegisterNode& n : nodes) {
            SCOPED_TRACE(n.name);
            EXPECT_EQ(n.kind == "MaskedIntReg", masked) << "a masked node shares its address with another kind";
            EXPECT_EQ(KindOf(n), r.kind);
            EXPECT_EQ(n.access, r.access);
            if (n.kind != "StringReg") {
                EXPECT_EQ(n.length, 4u);
            }
        }
    }
}

TEST(HostRegisterList, EveryNodeAddressIsListed) {
    std::map<uint64_t, const ListedRegister*> listed;
    for (const ListedRegister& r : kListedRegisters) {
        EXPECT_TRUE(listed.emplace(r.address, &r).second) << "address listed twice: " << r.name;
    }
    for (const RegisterNode& n : HostRegisterNodes()) {
        EXPECT_EQ(listed.count(n.address), 1u) << n.name << " at 0x" << std::hex << n.address << " is not in the list";
    }
}

// The camera's bootstrap band is big-endian, the camera's own features little-endian; the
// host-served registers hold host-order values and must lie in the little-endian band.
TEST(HostRegisterList, ByteOrderFollowsTheAddressBand) {
    std::map<std::string, const ListedRegister*> listed;
    for (const ListedRegister& r : kListedRegisters) listed[r.name] = &r;
    for (const RegisterNode& n : HostRegisterNodes()) {
        SCOPED_TRACE(n.name);
        if (n.kind == "StringReg") {
            EXPECT_TRUE(n.endianess.empty());
            continue;
        }
        EXPECT_EQ(n.endianess, n.address < 0x1000000 ? "BigEndian" : "LittleEndian");
        const auto it = listed.find(n.name);
        if (it != listed.end() && std::string(it->second->servedBy) == "Host") {
            EXPECT_EQ(n.endianess, "LittleEndian");
        }
    }
}

// Values the host computes change with other writes (a pixel format write moves the output
// mode, unit, selector, scale, availabilities, payload size and axis limits), so a caching
// consumer must read them every time.
TEST(HostRegisterList, HostServedRegistersAreNeverCached) {
    std::map<uint64_t, std::vector<RegisterNode>> byAddress = HostRegisterNodesByAddress();
    for (const ListedRegister& r : kListedRegisters) {
        if (std::string(r.servedBy) != "Host") continue;
        for (const RegisterNode& n : byAddress[r.address]) {
            EXPECT_EQ(n.cachable, "NoCache") << n.name;
        }
    }
}
