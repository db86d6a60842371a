#include "bits/bit_packing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BitPacking, PacksUntilTheFirstGroupThatIsNoBits) {
  // Ten groups, enough for a run of sixty-four characters at once:
  // 0x1F, 0xFF, 0x00, 0x80, 0x6E, twice (0x1F, 0x80 and 0x6E read backwards
  // are other bytes).
  const std::string five = "00011111" "11111111" "00000000" "10000000" "01101110";
  const std::string bits = five + five;
  const std::vector<uint8_t> bytes = {0x1F, 0xFF, 0x00, 0x80, 0x6E, 0x1F, 0xFF, 0x00, 0x80, 0x6E};
  const std::size_t groups = bytes.size();
  for (std::size_t spoiled = 0; spoiled <= bits.size(); ++spoiled) {
    SCOPED_TRACE(spoiled);
    std::string text = bits;
    if (spoiled < text.size()) text[spoiled] = spoiled % 2 ? '2' : 'a';
    std::vector<uint8_t> out(groups, 0xEE);
    std::size_t packed = packBitRun(text.data(), groups, out.data());
    std::size_t expected = spoiled / 8 < groups ? spoiled / 8 : groups;
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(packed)),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(packed)));
  }
}

}  // namespace
