// Every way of finding structural bytes gives the same bits, on windows where
// structural bytes are dense, sparse, at either end, and beside look-alikes.
#include "structural_mask.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The bits as one byte at a time gives them.
std::uint64_t expected_mask(const unsigned char* window)
{
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < MASK_WIDTH; ++i) {
        unsigned char c = window[i];
        if (c == 0x1E || c == '\r' || c == '\n' || c == 0x01)
            mask |= std::uint64_t{1} << i;
    }
    return mask;
}

std::vector<StructuralMask> every_way()
{
    std::vector<StructuralMask> ways{structural_mask_portable, fastest_structural_mask()};
#if defined(__x86_64__)
    ways.push_back(structural_mask_sse2);
    if (processor_has_avx2())
        ways.push_back(structural_mask_avx2);
#endif
    return ways;
}

TEST(StructuralMask, EveryWayGivesTheBitsOfEachByte)
{
    // Structural bytes, their neighbours in value, bytes with the high bit
    // set, and plain text.
    const unsigned char alphabet[] = {0x1E, '\r', '\n', 0x01, 0x1D, 0x1F, 0x0B, 0x0C, 0x00, 0x02,
                                      0x9E, 0x8D, 0x81, 0xFF, 'a', ' ', '0'};
    std::mt19937 random(3);
    std::vector<unsigned char> window(MASK_WIDTH + 1);
    for (int round = 0; round < 20000; ++round) {
        // An offset of one shows that no way needs an aligned window.
        unsigned char* start = window.data() + round % 2;
        unsigned spread = 1 + round % sizeof alphabet;
        for (std::size_t i = 0; i < MASK_WIDTH; ++i)
            start[i] = alphabet[random() % spread];
        std::uint64_t expected = expected_mask(start);
        for (StructuralMask way : every_way())
            ASSERT_EQ(way(start), expected) << "round " << round;
    }
}

}  // namespace
