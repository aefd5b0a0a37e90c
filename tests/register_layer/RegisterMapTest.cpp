// Address lookup in the register map and byte access through it.
#include <RegisterMap/ArrayRegister.h>
#include <RegisterMap/Register.h>
#include <RegisterMap/RegisterMap.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "TraceCapture.h"

namespace {

using register_layer::ArrayRegister;
using register_layer::Register;
using register_layer::RegisterPtr;

class OpenMap : public register_layer::RegisterMap {
public:
    using register_layer::RegisterMap::findRegister;
};

RegisterPtr scalar(uint64_t address, unsigned int value) {
    return std::make_shared<Register<unsigned int>>(
        address, [value] { return value; }, [](unsigned int) {});
}

template <size_t N>
RegisterPtr bytes(uint64_t address) {
    using R = ArrayRegister<unsigned char, N>;
    return std::make_shared<R>(
        address,
        [] {
            typename R::value_type v;
            for (size_t i = 0; i < N; ++i) v[i] = static_cast<unsigned char>(i);
            return v;
        },
        [](typename R::value_type) {});
}

struct Lookup {
    const char* name;
    uint64_t address;
    int64_t expectedStart;  // -1: no register
};

class MapLookup : public ::testing::TestWithParam<Lookup> {
protected:
    void SetUp() override {
        map.addRegister(scalar(0x100, 1));            // 0x100..0x103
        map.addRegister(bytes<16>(0x110));            // 0x110..0x11F
        map.addRegister(scalar(0x120, 2));            // 0x120..0x123, right after the bytes
        map.addRegister(bytes<16>(UINT64_MAX - 15));  // the last 16 addresses
    }
    OpenMap map;
};

TEST_P(MapLookup, FindsTheCoveringRegister) {
    const Lookup& l = GetParam();
    const RegisterPtr found = map.findRegister(l.address);
    if (l.expectedStart < 0) {
        EXPECT_FALSE(found);
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(static_cast<uint64_t>(l.expectedStart), found->address());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MapLookup,
                         ::testing::Values(Lookup{"BelowFirst", 0xFF, -1}, Lookup{"ExactStart", 0x100, 0x100},
                                           Lookup{"InsideScalar", 0x102, 0x100}, Lookup{"LastByte", 0x103, 0x100},
                                           Lookup{"Gap", 0x104, -1}, Lookup{"GapEnd", 0x10F, -1},
                                           Lookup{"InsideBytes", 0x115, 0x110}, Lookup{"AdjacentStart", 0x120, 0x120},
                                           Lookup{"PastLast", 0x124, -1}, Lookup{"FarAway", 0x10000000, -1}),
                         [](const ::testing::TestParamInfo<Lookup>& info) { return std::string(info.param.name); });

TEST_F(MapLookup, TopOfAddressSpaceIsTheLastRegister) {
    const RegisterPtr found = map.findRegister(UINT64_MAX);
    ASSERT_TRUE(found);
    EXPECT_EQ(UINT64_MAX - 15, found->address());
}

TEST_F(MapLookup, AccessInsideARegisterUsesItsOffset) {
    std::array<unsigned char, 3> out{};
    ASSERT_TRUE(map.read(0x115, out.data(), out.size()));
    EXPECT_EQ((std::array<unsigned char, 3>{5, 6, 7}), out);
    unsigned int v = 0;
    ASSERT_TRUE(map.read(0x120, &v, 4));
    EXPECT_EQ(2u, v);
}

// An access that runs past its register is refused by that register, never continued in
// the next one; an access where no register is gives false without a trace.
TEST_F(MapLookup, AccessesStayInsideOneRegister) {
    TraceCapture trace;
    std::array<unsigned char, 8> out{};
    EXPECT_FALSE(map.read(0x11C, out.data(), 8));
    EXPECT_EQ(1u, trace.messages().size());
    EXPECT_FALSE(map.read(0x104, out.data(), 4));
    EXPECT_FALSE(map.write(0x130, out.data(), 4));
    EXPECT_EQ(1u, trace.messages().size());
    // A scalar written at an offset is refused, not completed with zeros.
    EXPECT_FALSE(map.write(0x101, out.data(), 3));
}

TEST(RegisterMap, FirstRegisterOfAnAddressStays) {
    OpenMap map;
    map.addRegister(scalar(0x10, 1));
    map.addRegister(scalar(0x10, 2));
    map.addRegister(nullptr);
    EXPECT_EQ(1u, map.size());
    unsigned int v = 0;
    ASSERT_TRUE(map.read(0x10, &v, 4));
    EXPECT_EQ(1u, v);
}

TEST(RegisterMap, ReadAtOffsetOfLargeRegister) {
    OpenMap map;
    map.addRegister(bytes<256>(0x10000E4));
    unsigned char b = 0;
    ASSERT_TRUE(map.read(0x10000E4 + 100, &b, 1));
    EXPECT_EQ(100, b);
    ASSERT_TRUE(map.read(0x10001E3, &b, 1));
    EXPECT_EQ(255, b);
    EXPECT_FALSE(map.read(0x10001E4, &b, 1));
}

// Registers inserted into the map directly are found like added ones.
TEST(RegisterMap, DirectInsertion) {
    OpenMap map;
    const RegisterPtr r = scalar(0x40, 4);
    map[r->address()] = r;
    EXPECT_EQ(r, map.findRegister(0x43));
}

}  // namespace
