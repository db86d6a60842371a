// Bytes into bit characters and back, the first character the most
// significant bit. Packing goes eight or sixteen characters at a time, each
// group checked to hold nothing but '0' and '1'; inline, since the search
// and the save run it once for every byte of the saved game.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bit_packing {

constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kZeroCharacters = 0x3030303030303030u;  // eight '0'
// Gathers bit 8k of a word into bit 63 - k: every partial product lands on
// a bit of its own, so nothing carries.
constexpr uint64_t kGather = 0x8040201008040201u;

constexpr auto kReversedBits = [] {
  std::array<uint8_t, 256> table{};
  for (int value = 0; value < 256; ++value)
    for (int bit = 0; bit < 8; ++bit)
      if (value >> bit & 1) table[value] |= static_cast<uint8_t>(0x80 >> bit);
  return table;
}();

}  // namespace bit_packing

/// Packs eight bit characters into `byte`; false, `byte` untouched, if any
/// of them is no bit.
inline bool packEightBitCharacters(const char* bits, uint8_t& byte) {
  using namespace bit_packing;
  uint64_t word;
  std::memcpy(&word, bits, 8);
  if ((word & ~kLowBits) != kZeroCharacters) return false;
  byte = static_cast<uint8_t>(((word & kLowBits) * kGather) >> 56);
  return true;
}

/// Packs sixteen bit characters into two bytes; false if any is no bit.
inline bool packSixteenBitCharacters(const char* bits, uint8_t* bytes) {
#if defined(__SSE2__)
  // Each character is a bit when all but its lowest bit equal those of '0';
  // the lowest bits, moved to the top of each byte, come out of movemask in
  // character order and are reversed byte by byte.
  __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits));
  __m128i high = _mm_and_si128(chunk, _mm_set1_epi8(static_cast<char>(0xFE)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_set1_epi8('0'))) != 0xFFFF) return false;
  int mask = _mm_movemask_epi8(_mm_slli_epi64(chunk, 7));
  bytes[0] = bit_packing::kReversedBits[mask & 0xFF];
  bytes[1] = bit_packing::kReversedBits[mask >> 8];
  return true;
#else
  uint8_t first, second;
  if (!packEightBitCharacters(bits, first) || !packEightBitCharacters(bits + 8, second))
    return false;
  bytes[0] = first;
  bytes[1] = second;
  return true;
#endif
}

/// Packs up to `groups` groups of eight characters into `bytes`, stopping at
/// the first group that holds a character that is no bit. Returns the number
/// of bytes packed.
inline std::size_t packBitRun(const char* bits, std::size_t groups, uint8_t* bytes) {
  std::size_t done = 0;
  while (done + 2 <= groups && packSixteenBitCharacters(bits + 8 * done, bytes + done)) done += 2;
  while (done < groups && packEightBitCharacters(bits + 8 * done, bytes[done])) ++done;
  return done;
}

/// Unpacks `count` bytes into 8 * count bit characters at `bits`.
void unpackBytes(const uint8_t* bytes, std::size_t count, char* bits);

/// The bit values gathered towards the next byte, up to eight, the first
/// one highest.
struct PendingByte {
  unsigned value = 0;
  int count = 0;
};

/// Packs `count` characters into `out`, which has room for count / 8 + 1
/// bytes, skipping every character that is no bit; the values short of a
/// byte wait in `pending` for the next call. Returns the number of bytes
/// completed.
std::size_t packBitCharacters(const char* bits, std::size_t count, PendingByte& pending,
                              uint8_t* out);
