#include "bits/bit_search.h"

#include "bits/bit_packing.h"

namespace {

// The state has one bit per pattern position, kept complemented so that a
// step is a shift and an OR: the chain from one step to the next is two
// operations long. The pattern is followed by positions that match
// anything, filling the 64 bits: a match ending anywhere inside two bytes
// still shows after them, so the search steps sixteen characters at a time.
constexpr int kStateBits = 64;
static_assert(kStateBits - kLongestSearchPattern >= 15,
              "sixteen characters a step need fifteen positions of slack");

// The start of the earliest match that the state shows after the character
// at `last`.
int64_t matchStart(const BitSearch& search, int64_t last) {
  uint64_t ends = ~search.state & search.matchBits;
  int highest = 63 - __builtin_clzll(ends);
  int after = highest - (search.patternLength - 1);  // characters since that match ended
  return last - after - (search.patternLength - 1);
}

bool stepCharacter(BitSearch& search, char c, int64_t at) {
  search.state = search.state << 1 | search.perCharacter[static_cast<unsigned char>(c)];
  if ((~search.state & search.matchBits) == 0) return false;
  search.found = matchStart(search, at);
  return true;
}

// Two bytes' worth of characters; their effect does not wait for the step
// before, so only the last shift and OR do.
bool stepPair(BitSearch& search, uint8_t first, uint8_t second, int64_t last) {
  uint64_t positions = search.perByte[first] << 8 | search.perByte[second];
  search.state = search.state << 16 | positions;
  if ((~search.state & search.matchBits) == 0) return false;
  search.found = matchStart(search, last);
  return true;
}

}  // namespace

void startBitSearch(BitSearch& search, const std::string& pattern) {
  const int length = static_cast<int>(pattern.size());
  search.patternLength = length;
  search.matchBits = ~uint64_t{0} << (length - 1);
  search.state = ~uint64_t{0};
  search.searched = 0;
  search.found = kNothingFound;
  const uint64_t onlyPattern = ~(~uint64_t{0} << length);
  for (uint64_t& positions : search.perCharacter) positions = onlyPattern;
  for (int j = 0; j < length; ++j)
    search.perCharacter[static_cast<unsigned char>(pattern[static_cast<std::size_t>(j)])] &=
        ~(uint64_t{1} << j);
  // Eight single steps, the first character the most significant bit.
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint64_t positions = 0;
    for (int t = 0; t < 8; ++t) {
      char c = (byte >> (7 - t)) & 1 ? '1' : '0';
      positions |= search.perCharacter[static_cast<unsigned char>(c)] << (7 - t);
    }
    search.perByte[byte] = positions;
  }
}

bool searchBitCharacters(BitSearch& search, const char* bits, std::size_t count) {
  if (search.found != kNothingFound) return true;
  const int64_t base = search.searched;
  std::size_t i = 0;
  for (; count - i >= 16; i += 16) {
    uint8_t pair[2];
    auto last = base + static_cast<int64_t>(i) + 15;
    if (packSixteenBitCharacters(bits + i, pair)) {
      if (stepPair(search, pair[0], pair[1], last)) return true;
      continue;
    }
    for (int k = 0; k < 16; ++k)
      if (stepCharacter(search, bits[i + static_cast<std::size_t>(k)], last - 15 + k)) return true;
  }
  for (; i < count; ++i)
    if (stepCharacter(search, bits[i], base + static_cast<int64_t>(i))) return true;
  search.searched = base + static_cast<int64_t>(count);
  return false;
}

// Keeps the compiler from reordering an OR into the state's chain.
inline uint64_t heldApart(uint64_t value) {
  asm("" : "+r"(value));
  return value;
}

// Four bytes a step while none ends a match, the state held apart from the
// search, where no store through `bytes` could change it; the step is a
// shift and an OR on the state, whatever the bytes. Unpacks each step's
// bytes into `bits` when asked, while the search waits on its state.
// Returns where it stopped: at the end, or at four bytes that end a match,
// still unsearched and not unpacked.
template <bool kUnpack, bool kStream = false>
std::size_t searchQuads(BitSearch& search, const uint8_t* bytes, std::size_t count, char* bits) {
  const uint64_t* perByte = search.perByte;
  const uint64_t matchBits = search.matchBits;
  uint64_t state = search.state;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    uint64_t first = heldApart(perByte[bytes[i]] << 8 | perByte[bytes[i + 1]]);
    uint64_t second = heldApart(perByte[bytes[i + 2]] << 8 | perByte[bytes[i + 3]]);
    uint64_t both = heldApart(first << 16 | second);
    uint64_t next = state << 32 | both;
    if ((~(state << 16 | first) & matchBits) != 0 || (~next & matchBits) != 0) break;
    state = next;
    if constexpr (kUnpack) unpackFourBytes<kStream>(bytes + i, bits + 8 * i);
  }
  search.state = state;
  return i;
}

bool searchBitBytes(BitSearch& search, const uint8_t* bytes, std::size_t count) {
  if (search.found != kNothingFound) return true;
  const int64_t base = search.searched;
  std::size_t i = searchQuads<false>(search, bytes, count, nullptr);
  for (; i + 2 <= count; i += 2)
    if (stepPair(search, bytes[i], bytes[i + 1], base + 8 * static_cast<int64_t>(i) + 15))
      return true;
  if (i < count) {
    search.state = search.state << 8 | search.perByte[bytes[i]];
    if ((~search.state & search.matchBits) != 0) {
      search.found = matchStart(search, base + 8 * static_cast<int64_t>(i) + 7);
      return true;
    }
  }
  search.searched = base + 8 * static_cast<int64_t>(count);
  return false;
}

bool searchAndUnpackBytes(BitSearch& search, const uint8_t* bytes, std::size_t count, char* bits) {
  if (search.found != kNothingFound) {
    unpackBytes(bytes, count, bits);
    return true;
  }
  std::size_t i = streamable(bits) ? searchQuads<true, true>(search, bytes, count, bits)
                                   : searchQuads<true>(search, bytes, count, bits);
  endStreaming();
  unpackBytes(bytes + i, count - i, bits + 8 * i);
  search.searched += 8 * static_cast<int64_t>(i);
  return searchBitBytes(search, bytes + i, count - i);
}

int64_t searchAndUnpackBlock(const BitSearch& started, int64_t firstByte, const uint8_t* lead,
                             std::size_t leadCount, const uint8_t* bytes, std::size_t count,
                             char* bits) {
  BitSearch search = started;
  search.searched = 8 * (firstByte - static_cast<int64_t>(leadCount));
  searchBitBytes(search, lead, leadCount);
  searchAndUnpackBytes(search, bytes, count, bits);
  return search.found;
}
