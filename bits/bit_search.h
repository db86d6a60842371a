// Searching a text of bit characters for a pattern of them, piece by piece.
//
// The search carries its state from one piece to the next, so a text can be
// searched as it is made: the load searches each block of the saved game
// while it still has the block's bytes at hand, and no second pass over the
// image is needed. A byte searched stands for the eight bit characters it
// unpacks to, the most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The longest pattern a search takes.
constexpr int kLongestSearchPattern = 49;
/// What `found` holds until the pattern has been met.
constexpr int64_t kNothingFound = -1;

/// A shift-and search over bit characters; its cost is the same on every
/// text, however often the pattern nearly matches.
struct BitSearch {
  uint64_t perCharacter[256];  // complement of the pattern positions a character can take
  uint64_t perByte[256];       // the same for the eight characters of a byte at once
  uint64_t matchBits;          // state bits telling a match that ends there
  uint64_t state;              // complement: a clear bit j is a run matching the first j + 1
  int patternLength;
  int64_t searched;  // characters searched so far
  int64_t found;     // where the first match starts, or kNothingFound
};

/// Starts a search for `pattern`: 1 to kLongestSearchPattern characters,
/// each '0' or '1'.
void startBitSearch(BitSearch& search, const std::string& pattern);

/// Searches the next `count` characters of the text, which may hold
/// characters that are no bits (they match nothing). Stops at the first
/// match; returns whether one has been found, then or before.
bool searchBitCharacters(BitSearch& search, const char* bits, std::size_t count);

/// Searches the next 8 * `count` characters of the text, given packed as
/// bytes. Stops at the first match; returns whether one has been found.
bool searchBitBytes(BitSearch& search, const uint8_t* bytes, std::size_t count);

/// Searches the next 8 * `count` characters given as bytes, as
/// searchBitBytes does, and unpacks the bytes into `bits` in the same pass.
bool searchAndUnpackBytes(BitSearch& search, const uint8_t* bytes, std::size_t count, char* bits);

/// The bytes before a block that its own search begins with: more than a
/// pattern's length, so that a match ending in the block is met whole.
constexpr std::size_t kSearchLeadBytes = (kLongestSearchPattern + 7) / 8 + 1;

/// One block of a text that is searched block by block side by side: the
/// search `started` as startBitSearch left it, run afresh over the `lead`
/// bytes before the block (kSearchLeadBytes of them, fewer at the text's
/// start) and then over the block's `count` bytes, which are unpacked into
/// `bits`; `firstByte` is where the block begins in the text. Returns where
/// the first match it meets begins, or kNothingFound. Every match that ends
/// in the block is met, so the first match of the text is the first that
/// any of its blocks meets.
int64_t searchAndUnpackBlock(const BitSearch& started, int64_t firstByte, const uint8_t* lead,
                             std::size_t leadCount, const uint8_t* bytes, std::size_t count,
                             char* bits);
