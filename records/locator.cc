#include "records/locator.h"

#include "bits/bit_packing.h"
#include "records/character_record.h"
#include "records/codecs.h"

namespace {

// A shift-and search whose state has one bit per pattern position, so it
// costs the same on every input. The pattern is followed by fifteen
// positions that match anything, filling the 64-bit state: a match ending
// anywhere inside two bytes then still shows after them, and the search
// steps two bytes at a time.
constexpr int kSlack = 64 - kNamePatternBits;
constexpr uint64_t kMatchBits = ~uint64_t{0} << (kNamePatternBits - 1);

struct ShiftAndTables {
  uint64_t perCharacter[256];  // positions that a character can take
  uint64_t perByte[256];       // the effect of eight bit characters at once
};

ShiftAndTables buildTables(const std::string& pattern) {
  ShiftAndTables tables{};
  uint64_t slack = ~uint64_t{0} << kNamePatternBits;
  static_assert(kSlack >= 15, "two bytes need fifteen positions of slack");
  for (uint64_t& positions : tables.perCharacter) positions = slack;
  for (int j = 0; j < kNamePatternBits; ++j)
    tables.perCharacter[static_cast<unsigned char>(pattern[j])] |= uint64_t{1} << j;
  // Eight single steps with the state s: ((s << 8) | 0xFF) & the AND below.
  for (int byte = 0; byte < 256; ++byte) {
    uint64_t positions = ~uint64_t{0};
    for (int t = 0; t < 8; ++t) {
      int shift = 7 - t;
      uint64_t step = tables.perCharacter[(byte >> shift) & 1 ? unsigned{'1'} : unsigned{'0'}];
      positions &= step << shift | ((uint64_t{1} << shift) - 1);
    }
    tables.perByte[byte] = positions;
  }
  return tables;
}

// The start of the earliest match among those the state shows after the
// character at `last`.
int32_t matchStart(uint64_t state, int64_t last) {
  int highest = 63 - __builtin_clzll(state & kMatchBits);
  int trailing = highest - (kNamePatternBits - 1);
  return static_cast<int32_t>(last - trailing - (kNamePatternBits - 1));
}

}  // namespace

std::string namePattern(const std::string& name) {
  char padded[kFirstNameCharacters] = {};
  for (std::size_t i = 0; i < name.size() && i < kFirstNameCharacters && name[i] != '\0'; ++i)
    padded[i] = name[i];
  std::string pattern(kNamePatternBits, '0');
  encodeText(pattern.data(), padded, kFirstNameCharacters);
  return pattern;
}

int32_t findCharacter(BitImage& image, const std::string& name) {
  const ShiftAndTables tables = buildTables(namePattern(name));
  uint64_t state = 0;
  int64_t i = 0;
  for (; image.length - i >= 16; i += 16) {
    uint8_t pair[2];
    if (packSixteenBitCharacters(image.bits + i, pair)) {
      // The pair's effect does not depend on the state: only the last three
      // operations wait for the step before.
      uint64_t positions = (tables.perByte[pair[0]] << 8 | 0xFF) & tables.perByte[pair[1]];
      state = (state << 16 | 0xFFFF) & positions;
    } else {
      for (int k = 0; k < 16; ++k)
        state = (state << 1 | 1) & tables.perCharacter[static_cast<unsigned char>(image.bits[i + k])];
    }
    if (state & kMatchBits) return image.position = matchStart(state, i + 15);
  }
  for (; i < image.length; ++i) {
    state = (state << 1 | 1) & tables.perCharacter[static_cast<unsigned char>(image.bits[i])];
    if (state & kMatchBits) return image.position = matchStart(state, i);
  }
  return kNotFound;
}
