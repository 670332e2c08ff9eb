/*
 * Checks the bit layout of a pattern set and its queries on one set that grows and then shrinks,
 * so the calls must keep their order.
 */
#include "library/pattern_sets.h"

#include <gtest/gtest.h>

namespace sonotrace {
namespace {

TEST(PatternSet, PatternNIsBitNMinusOneOfLittleEndianWords) {
  PatternSet set;
  Insert(set, 1);
  Insert(set, 32);
  Insert(set, 33);
  Insert(set, 255);
  // Patterns 1 and 32 are bits 0 and 31 here; 33 opens the next word.
  EXPECT_EQ(0x80000001u, set.words[0]);
  EXPECT_EQ(0x00000001u, set.words[1]);
  EXPECT_EQ(0x40000000u, set.words[7]);  // bit 254; bit 255 is never used
  EXPECT_EQ(4, Count(set));
  EXPECT_TRUE(Contains(set, 33));
  EXPECT_FALSE(Contains(set, 34));
  EXPECT_FALSE(Contains(set, 0));
  EXPECT_EQ(1, Lowest(set));
  Remove(set, 1);
  Remove(set, 32);
  EXPECT_EQ(33, Lowest(set));
  EXPECT_EQ(2, Count(set));
  Insert(set, 0);  // not a PatternNumber: nothing changes
  EXPECT_EQ(2, Count(set));
  EXPECT_EQ(0, Lowest(PatternSet{}));
}

}  // namespace
}  // namespace sonotrace
