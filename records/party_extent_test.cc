#include "records/party_extent.h"

#include <gtest/gtest.h>

namespace {

TEST(PartyExtent, CountsTheBitsTheImageHolds) {
  EXPECT_EQ(partyBitsInImage(100, 100 + kPartyBits), kPartyBits);
  EXPECT_EQ(partyBitsInImage(100, 100000), kPartyBits);
  EXPECT_EQ(partyBitsInImage(100, 100 + kPartyBits - 1), kPartyBits - 1);
  EXPECT_EQ(partyBitsInImage(4000, 4100), 100);
  // Near the largest image the sum would not fit 32 bits.
  EXPECT_EQ(partyBitsInImage(INT32_MAX - 10, INT32_MAX), 10);
}

TEST(PartyExtent, AFieldRunsPastTheEndFromItsFirstBitThere) {
  // The image ends 330 bits into slot 3: mana (319 to 328) lies in it,
  // the maximum of mana (329 to 338) runs past it by its last nine bits.
  const int32_t held = 3 * kRecordBits + 330;
  EXPECT_FALSE(fieldPastEnd(held, 3, RecordField::mana));
  EXPECT_TRUE(fieldPastEnd(held, 3, RecordField::manaMax));
  EXPECT_FALSE(bitPastEnd(held, 3, RecordField::manaMax, 0));
  EXPECT_TRUE(bitPastEnd(held, 3, RecordField::manaMax, 1));
  EXPECT_TRUE(fieldPastEnd(held, 3, RecordField::tailBits));
  EXPECT_FALSE(fieldPastEnd(held, 2, RecordField::tailBits));
  EXPECT_TRUE(slotPastEnd(held, 3));
  EXPECT_FALSE(slotPastEnd(held, 2));
  // A party held whole has nothing past the end.
  EXPECT_FALSE(slotPastEnd(kPartyBits, 3));
  EXPECT_FALSE(fieldPastEnd(kPartyBits, 3, RecordField::tailBits));
  // One bit short: the very last bit of the tail.
  EXPECT_TRUE(slotPastEnd(kPartyBits - 1, 3));
  EXPECT_TRUE(bitPastEnd(kPartyBits - 1, 3, RecordField::tailBits, 545));
  EXPECT_FALSE(bitPastEnd(kPartyBits - 1, 3, RecordField::tailBits, 544));
}

}  // namespace
