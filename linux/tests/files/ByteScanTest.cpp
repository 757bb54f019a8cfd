// The byte scans' lanes as bits: the processor's instruction the build picks, and the plain code
// that other processors run, give each lane's bit for every one of the 65,536 masks.

#include "linux/files/ByteScan.h"

#include <gtest/gtest.h>

TEST(ByteScanTest, EveryMaskGivesItsLanesBitsInBothWays) {
    for (uint32_t pattern = 0; pattern < 1u << bytescan::Width; ++pattern) {
        bytescan::Vector mask{};
        for (size_t lane = 0; lane < bytescan::Width; ++lane)
            mask[lane] = pattern >> lane & 1 ? 0xff : 0;
        ASSERT_EQ(bytescan::Bits(mask), pattern);
        ASSERT_EQ(bytescan::PortableBits(mask), pattern);
    }
}
