#include "records/locator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// An image of `bits` clear bits with `pattern` stored at each of `at`.
BitImageHandle imageWith(int32_t bits, const std::string& pattern, std::vector<int32_t> at,
                         char fill = '0') {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(bits / 8));
  BitImageHandle image = makeBitImage(bytes);
  std::memset(image->bits, fill, static_cast<std::size_t>(bits));
  for (int32_t position : at) {
    seekBits(*image, position, seekFromStart);
    writeBits(pattern.data(), static_cast<uint32_t>(pattern.size()), *image, NoteSink{});
  }
  image->position = 0;
  return image;
}

TEST(Locator, PatternIsTheFirstNameField) {
  EXPECT_EQ(namePattern("ABC"), "1000001" "1000010" "1000011" + std::string(28, '0'));
  EXPECT_EQ(namePattern(""), std::string(49, '0'));
  EXPECT_EQ(namePattern("ABCDEFGHI"), namePattern("ABCDEFG"));
  EXPECT_EQ(namePattern("\xC1"), namePattern("A"));
}

TEST(Locator, FindsTheFirstMatchAtAnyBit) {
  const std::string name = "ELSKAR";
  const std::string pattern = namePattern(name);
  const struct {
    std::vector<int32_t> stored;
    int32_t found;
  } cases[] = {
      {{13}, 13},
      {{0}, 0},
      {{800 - 49}, 800 - 49},
      {{800 - 50}, 800 - 50},
      {{400, 97}, 97},
      {{}, kNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.found);
    BitImageHandle image = imageWith(800, pattern, c.stored, '1');
    image->position = 5;
    EXPECT_EQ(firstPositionOf(*image, name), c.found);
    EXPECT_EQ(image->position, 5);
    EXPECT_EQ(findCharacter(*image, name), c.found);
    EXPECT_EQ(image->position, c.found == kNotFound ? 5 : c.found);
  }
}

TEST(Locator, EmptyNameFindsTheFirstRunOfClearBits) {
  BitImageHandle image = imageWith(400, std::string(49, '0'), {123}, '1');
  EXPECT_EQ(findCharacter(*image, ""), 123);
  // 48 clear bits and a set one, repeated: no run of 49 anywhere.
  std::string almost = std::string(48, '0') + "1";
  std::vector<int32_t> everywhere;
  for (int32_t at = 0; at + 49 <= 4900; at += 49) everywhere.push_back(at);
  BitImageHandle adversarial = imageWith(4904, almost, everywhere, '1');
  EXPECT_EQ(findCharacter(*adversarial, ""), kNotFound);
}

TEST(Locator, ShortImagesHoldNoName) {
  BitImageHandle image = imageWith(48, std::string(48, '0'), {});
  EXPECT_EQ(findCharacter(*image, ""), kNotFound);
  BitImageHandle exact = imageWith(56, namePattern("A"), {7}, '1');
  EXPECT_EQ(findCharacter(*exact, "A"), 7);
}

TEST(Locator, NeverMatchesInTheSpareCharactersPastTheEnd) {
  const std::string pattern = namePattern("ELSKAR");
  // The search steps 16 characters at a time: an image of an odd number of
  // bytes ends 8 characters into a step.
  for (int32_t length : {800, 808}) {
    for (int32_t missing = 1; missing <= kSpareBits; ++missing) {
      SCOPED_TRACE(testing::Message() << length << " bits, " << missing << " missing");
      // The image ends `missing` characters short of a whole name; the
      // spare characters after it would complete it.
      BitImageHandle image = imageWith(length, "", {}, '1');
      std::memcpy(image->bits + length - (kNamePatternBits - missing), pattern.data(),
                  static_cast<std::size_t>(kNamePatternBits - missing));
      std::memcpy(image->bits + length, pattern.data() + kNamePatternBits - missing,
                  static_cast<std::size_t>(missing));
      EXPECT_EQ(findCharacter(*image, "ELSKAR"), kNotFound);
    }
  }
}

TEST(Locator, CharactersThatAreNoBitsNeverMatch) {
  const std::string pattern = namePattern("A");
  BitImageHandle image = imageWith(800, pattern, {100, 300}, '1');
  image->bits[120] = 'x';  // spoils the first copy
  image->bits[5] = '?';
  EXPECT_EQ(findCharacter(*image, "A"), 300);
}

TEST(Locator, AgreesWithAPlainScanOnRandomImages) {
  std::mt19937 generator(42);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Few distinct name bits make matches common: a name of "@" and NULs is
    // 1000000 followed by 42 clear bits.
    std::vector<uint8_t> bytes(64);
    for (uint8_t& b : bytes) b = generator() % 4 == 0 ? static_cast<uint8_t>(generator()) : 0;
    BitImageHandle image = makeBitImage(bytes);
    std::string text(image->bits, static_cast<std::size_t>(image->length));
    std::size_t expected = text.find(namePattern("@"));
    int32_t found = findCharacter(*image, "@");
    EXPECT_EQ(found, expected == std::string::npos ? kNotFound : static_cast<int32_t>(expected));
  }
}

}  // namespace
