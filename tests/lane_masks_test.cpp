// The two kinds of run of a lane mask, in the layout of every body, whatever
// body this machine builds: one bit a lane in 16 bits (SSE2, where both kinds
// share one word) and in 32 (SSE2's wide block), four bits a lane (NEON) and
// the top bit of each byte (SWAR), against the runs taken lane by lane.
#include <cstdint>
#include <random>

#include "block.h"
#include "test_support.h"

namespace {

using xmlmin::LaneMask;

template <class Mask> class LaneMaskRuns : public testing::Test {};
using Layouts =
    testing::Types<LaneMask<uint32_t, 16, 1, 0xFFFFu>, LaneMask<uint32_t, 32, 1, 0xFFFFFFFFu>,
                   LaneMask<uint64_t, 16, 4, ~uint64_t{0}>,
                   LaneMask<uint64_t, 8, 8, 0x8080808080808080u>>;
TYPED_TEST_SUITE(LaneMaskRuns, Layouts);

// Lanes of the first kind (1), the second (2) or neither (0): which run is
// open after each lane, or false when a lane of one kind falls inside a run
// of the other.
template <unsigned Lanes>
bool modelRuns(const unsigned (&kinds)[Lanes], unsigned open, unsigned (&after)[Lanes]) {
    for (unsigned i = 0; i < Lanes; ++i) {
        if (kinds[i] != 0) {
            if (open == 0) {
                open = kinds[i];
            } else if (open == kinds[i]) {
                open = 0;
            } else {
                return false;
            }
        }
        after[i] = open;
    }
    return true;
}

TYPED_TEST(LaneMaskRuns, OpenAtEveryLaneAsTakenLaneByLane) {
    using Mask = TypeParam;
    constexpr unsigned kLanes = Mask::kLanes;
    std::mt19937 random(20270102);
    for (int round = 0; round < 20000; ++round) {
        // Mostly lanes of neither kind, as in a tag: crossing runs stay few.
        unsigned kinds[kLanes];
        Mask first, second;
        for (unsigned i = 0; i < kLanes; ++i) {
            const auto draw = static_cast<unsigned>(random() % 6);
            kinds[i] = draw < 2 ? draw + 1 : 0;
            const Mask lane = Mask::firstLanes(i + 1) & Mask::fromLane(i);
            if (kinds[i] == 1) first = first | lane;
            if (kinds[i] == 2) second = second | lane;
        }
        for (unsigned open = 0; open <= 2; ++open) {
            unsigned want[kLanes];
            const bool apart = modelRuns(kinds, open, want);
            typename Mask::TwoRuns runs(open);
            ASSERT_EQ(runs.which(), open);
            const auto through = runs.through(first, second);
            ASSERT_EQ(through.crossed(), !apart) << "round " << round << " open " << open;
            if (!apart) continue;
            for (unsigned i = 0; i < kLanes; ++i) {
                ASSERT_EQ(through.whichAt(i), want[i]) << "round " << round << " lane " << i;
                ASSERT_EQ(through.inside().has(i), want[i] != 0) << "round " << round;
            }
            runs.pass(through);
            ASSERT_EQ(runs.which(), want[kLanes - 1]) << "round " << round;
        }
    }
}

} // namespace
