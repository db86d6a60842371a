/*
 * Finds the party by coding the leader's name into the 49 bit characters a record would hold and
 * searching for them, either in one pass over a finished image or through a search that the caller
 * starts, feeds and then reads out.
 */
#include "records/locator.h"

#include "bits/bit_search.h"
#include "records/character_record.h"
#include "records/codecs.h"

static_assert(kNamePatternBits <= kLongestSearchPattern, "the search takes the whole name");

std::string namePattern(const std::string& name) {
  char padded[kFirstNameCharacters] = {};
  // Stops at a NUL as well as after seven characters, leaving the rest as padding: "ABC" gives
  // three codes and 28 clear bits.
  for (std::size_t i = 0; i < name.size() && i < kFirstNameCharacters && name[i] != '\0'; ++i)
    padded[i] = name[i];
  std::string pattern(kNamePatternBits, '0');
  encodeText(pattern.data(), padded, kFirstNameCharacters);
  return pattern;
}

bool nameHoldsNoCode(const std::string& name) {
  return namePattern(name).find('1') == std::string::npos;
}

void startCharacterSearch(BitSearch& search, const std::string& name) {
  startBitSearch(search, namePattern(name));
}

int32_t foundCharacter(BitImage& image, const BitSearch& search) {
  if (search.found == kNothingFound) return kNotFound;
  return image.position = static_cast<int32_t>(search.found);
}

int32_t firstPositionOf(const BitImage& image, const std::string& name) {
  BitSearch search;
  startCharacterSearch(search, name);
  // Bounded by the image's length, so the spare characters behind it cannot complete a match.
  searchBitCharacters(search, image.bits, static_cast<std::size_t>(image.length));
  return search.found == kNothingFound ? kNotFound : static_cast<int32_t>(search.found);
}

int32_t findCharacter(BitImage& image, const std::string& name) {
  const int32_t found = firstPositionOf(image, name);
  if (found != kNotFound) image.position = found;
  return found;
}
