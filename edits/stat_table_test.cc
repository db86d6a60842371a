/*
 * Checks that stat indices, widths and bit groups reach the right members of a record, for reading
 * and for writing.
 */
#include "edits/stat_table.h"

#include <gtest/gtest.h>

#include "tests/record_fixture.h"

namespace {

TEST(StatTable, LettersReachTheirFieldsBothWays) {
  CharacterRecord record = testing_support::testRecord();
  StatTable stats = statsOf(record);
  // An index is the letter less 'A': 0 is A, 3 is D, 6 is G, and 17 is R, the last slot.
  EXPECT_EQ(stats.values[0], record.health);
  EXPECT_EQ(stats.values[3], record.staminaMax);
  EXPECT_EQ(stats.values[6], record.strength);
  EXPECT_EQ(stats.values[17], record.antiFireMax);
  stats.values[6] = -4;
  stats.values[13] = 99;
  storeStats(stats, record);
  EXPECT_EQ(record.strength, -4);
  EXPECT_EQ(record.vitalityMax, 99);
}

TEST(StatTable, WidthsComeFromTheRecordLayout) {
  const std::pair<char, int32_t> cases[] = {
      {'A', 10}, {'B', 10}, {'C', 14}, {'D', 14}, {'E', 10}, {'F', 10}, {'G', 8}, {'R', 8},
  };
  for (const auto& [letter, width] : cases) EXPECT_EQ(statWidth(statIndex(letter)), width) << letter;
  const std::pair<char, int32_t> groups[] = {{'S', 28}, {'T', 22}, {'U', 61}, {'V', 2}, {'W', 64}};
  for (const auto& [letter, width] : groups) {
    // ASSERT ends the test here, before the next line would dereference a null.
    ASSERT_NE(bitGroupOf(letter), nullptr) << letter;
    EXPECT_EQ(bitGroupWidth(*bitGroupOf(letter)), width) << letter;
  }
  EXPECT_EQ(bitGroupOf('X'), nullptr);
  // 'S' - 'A' is 18, one past the last stat.
  EXPECT_EQ(statIndex('S'), -1);
  EXPECT_EQ(statIndex('a'), -1);
}

TEST(StatTable, BitGroupsAreTheRecordsRawFields) {
  CharacterRecord record = testing_support::testRecord();
  bitGroupBits(record, *bitGroupOf('S'))[0] = 'x';
  // W is 64 characters wide, so 63 is its last.
  bitGroupBits(record, *bitGroupOf('W'))[63] = 'y';
  EXPECT_EQ(record.bitsF0[0], 'x');
  EXPECT_EQ(record.bitsF4[63], 'y');
}

}  // namespace
