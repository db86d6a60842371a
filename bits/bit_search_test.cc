#include "bits/bit_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bits/bit_packing.h"

namespace {

// The first start of `pattern` in `text`, compared position by position.
int64_t naiveFind(const std::string& text, const std::string& pattern) {
  std::size_t at = text.find(pattern);
  return at == std::string::npos ? kNothingFound : static_cast<int64_t>(at);
}

std::string randomBits(std::size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bits(count, '0');
  for (char& c : bits) c = generator() & 1 ? '1' : '0';
  return bits;
}

std::vector<uint8_t> packed(const std::string& bits) {
  std::vector<uint8_t> bytes(bits.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) packEightBitCharacters(&bits[8 * i], bytes[i]);
  return bytes;
}

enum class Given { kCharacters, kBytes, kBytesUnpacked, kBlocksApart };

// Searches the bytes of `text` as blocks of `piece` characters that are
// each searched afresh, as side by side, from the bytes that lead them; the
// first match is the first any block meets.
int64_t searchInBlocks(const BitSearch& started, const std::vector<uint8_t>& bytes,
                       std::size_t piece, std::string& unpacked) {
  int64_t first = kNothingFound;
  for (std::size_t at = 0; at < bytes.size(); at += piece / 8) {
    std::size_t count = std::min(piece / 8, bytes.size() - at);
    std::size_t lead = std::min(at, kSearchLeadBytes);
    int64_t found = searchAndUnpackBlock(started, static_cast<int64_t>(at), bytes.data() + at - lead,
                                         lead, bytes.data() + at, count, unpacked.data() + 8 * at);
    if (found != kNothingFound && (first == kNothingFound || found < first)) first = found;
  }
  return first;
}

// Searches `text` in pieces of `piece` characters, as characters or as the
// bytes they pack to, unpacked by the search or not; the text unpacked must
// be the text.
int64_t searchInPieces(const std::string& text, const std::string& pattern, std::size_t piece,
                       Given given) {
  BitSearch search;
  startBitSearch(search, pattern);
  const std::vector<uint8_t> bytes = packed(text);
  std::string unpacked(text.size(), '?');
  if (given == Given::kBlocksApart) {
    int64_t found = searchInBlocks(search, bytes, piece, unpacked);
    EXPECT_EQ(unpacked, text);
    return found;
  }
  for (std::size_t at = 0; at < text.size(); at += piece) {
    std::size_t count = std::min(piece, text.size() - at);
    if (given == Given::kCharacters)
      searchBitCharacters(search, text.data() + at, count);
    else if (given == Given::kBytes)
      searchBitBytes(search, bytes.data() + at / 8, count / 8);
    else
      searchAndUnpackBytes(search, bytes.data() + at / 8, count / 8, unpacked.data() + at);
  }
  if (given == Given::kBytesUnpacked) {
    EXPECT_EQ(unpacked, text);
  }
  return search.found;
}

TEST(BitSearch, FindsTheFirstMatchAcrossPiecesOfAnySize) {
  // A pattern planted where the pieces would split it, at both ends, twice
  // (the first one counts), and nowhere; lengths from one to the longest.
  const struct {
    std::size_t length;
    std::vector<std::size_t> planted;
  } cases[] = {
      {49, {0}},        {49, {1000 - 49}}, {49, {77}},  {49, {500, 130}}, {49, {}},
      {1, {999}},       {7, {255}},        {48, {16}},  {33, {8 * 40 - 5}},
  };
  for (const auto& c : cases) {
    std::string text = randomBits(1000, 7);
    const std::string pattern = randomBits(c.length, 11);
    for (std::size_t at : c.planted) text.replace(at, c.length, pattern);
    const int64_t expected = naiveFind(text, pattern);
    if (c.planted.empty()) {
      ASSERT_EQ(expected, kNothingFound);
    }
    for (std::size_t piece : {8, 16, 24, 40, 136, 1000}) {
      for (Given given :
           {Given::kCharacters, Given::kBytes, Given::kBytesUnpacked, Given::kBlocksApart}) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << ", piece " << piece
                                        << ", given " << static_cast<int>(given));
        EXPECT_EQ(searchInPieces(text, pattern, piece, given), expected);
      }
    }
  }
}

TEST(BitSearch, CharactersThatAreNoBitsMatchNothing) {
  const std::string pattern = "1011";
  for (std::size_t spoiled = 0; spoiled < 40; ++spoiled) {
    SCOPED_TRACE(spoiled);
    std::string text = std::string(20, '0') + pattern + std::string(16, '0');
    text[spoiled] = 'x';
    EXPECT_EQ(searchInPieces(text, pattern, 16, Given::kCharacters), naiveFind(text, pattern));
  }
}

TEST(BitSearch, OnceFoundLaterPiecesChangeNothing) {
  BitSearch search;
  startBitSearch(search, "111");
  const uint8_t first[] = {0x00, 0x07};
  const uint8_t second[] = {0xFF};
  EXPECT_TRUE(searchBitBytes(search, first, 2));
  EXPECT_TRUE(searchBitBytes(search, second, 1));
  EXPECT_TRUE(searchBitCharacters(search, "111", 3));
  EXPECT_EQ(search.found, 13);
}

}  // namespace
