#include "bits/bit_packing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BitPacking, PacksUntilTheFirstGroupThatIsNoBits) {
  // Ten groups, enough for a run of sixty-four characters at once:
  // 0xA5, 0xFF, 0x00, 0x81, 0x7E, twice.
  const std::string five = "10100101" "11111111" "00000000" "10000001" "01111110";
  const std::string bits = five + five;
  const std::vector<uint8_t> bytes = {0xA5, 0xFF, 0x00, 0x81, 0x7E, 0xA5, 0xFF, 0x00, 0x81, 0x7E};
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
