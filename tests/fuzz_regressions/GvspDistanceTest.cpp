// The fault behind inputs/gvsp/block-ids-half-the-space-apart, checked directly so that
// it fails without a sanitizer too: 64-bit block ids exactly 2^63 apart gave a distance
// of INT64_MIN, which the reassembly negates.
#include "gvsplib/GvspPacket.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(GvspFuzzRegression, BlockIdsHalfTheSpaceApartAreFarBehindAndNegatable) {
    const uint64_t half = uint64_t(1) << 63;
    for (const uint64_t base : {uint64_t(0), uint64_t(1), uint64_t(12345), ~uint64_t(0)}) {
        const int64_t d = GvspBlockDistance(base + half, base, true);
        EXPECT_LT(d, 0);
        EXPECT_NE(INT64_MIN, d);
        EXPECT_GT(-d, 0);
    }
    EXPECT_EQ(INT64_MAX, GvspBlockDistance(half - 1, 0, true));
    EXPECT_EQ(-1, GvspBlockDistance(0, 1, true));
}
