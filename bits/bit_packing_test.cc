#include "bits/bit_packing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(BitPacking, PacksUntilTheFirstGroupThatIsNoBits) {
  // Five groups: 0xA5, 0xFF, 0x00, 0x81, 0x7E.
  const std::string bits = "10100101" "11111111" "00000000" "10000001" "01111110";
  const std::vector<uint8_t> bytes = {0xA5, 0xFF, 0x00, 0x81, 0x7E};
  for (std::size_t spoiled = 0; spoiled <= bits.size(); ++spoiled) {
    SCOPED_TRACE(spoiled);
    std::string text = bits;
    if (spoiled < text.size()) text[spoiled] = spoiled % 2 ? '2' : 'a';
    std::vector<uint8_t> out(5, 0xEE);
    std::size_t packed = packBitRun(text.data(), 5, out.data());
    std::size_t expected = spoiled / 8 < 5 ? spoiled / 8 : 5;
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(packed)),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(packed)));
  }
}

}  // namespace
