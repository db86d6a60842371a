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

#if defined(__SSE2__)
namespace bit_packing {

// Reverses the bits within each byte of a word.
inline uint64_t reversedInBytes(uint64_t word) {
  word = (word >> 1 & 0x5555555555555555u) | (word & 0x5555555555555555u) << 1;
  word = (word >> 2 & 0x3333333333333333u) | (word & 0x3333333333333333u) << 2;
  return (word >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (word & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

}  // namespace bit_packing
#endif

/// Packs sixty-four bit characters into eight bytes; false, nothing
/// stored, if any is no bit.
inline bool packSixtyFourBitCharacters(const char* bits, uint8_t* bytes) {
#if defined(__SSE2__)
  // Each character differs from '0' in its lowest bit at most: one test for
  // all sixty-four.
  const __m128i zeros = _mm_set1_epi8('0');
  __m128i differences = _mm_setzero_si128();
  uint64_t word = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bits + 16 * k));
    differences = _mm_or_si128(differences, _mm_xor_si128(chunk, zeros));
    word |= static_cast<uint64_t>(_mm_movemask_epi8(_mm_slli_epi64(chunk, 7))) << (16 * k);
  }
  __m128i high = _mm_and_si128(differences, _mm_set1_epi8(static_cast<char>(0xFE)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF) return false;
  word = bit_packing::reversedInBytes(word);
  std::memcpy(bytes, &word, 8);
  return true;
#else
  uint8_t packed[8];
  for (int k = 0; k < 8; ++k)
    if (!packEightBitCharacters(bits + 8 * k, packed[k])) return false;
  std::memcpy(bytes, packed, 8);
  return true;
#endif
}

/// Packs up to `groups` groups of eight characters into `bytes`, stopping at
/// the first group that holds a character that is no bit. Returns the number
/// of bytes packed.
inline std::size_t packBitRun(const char* bits, std::size_t groups, uint8_t* bytes) {
  std::size_t done = 0;
  while (done + 8 <= groups && packSixtyFourBitCharacters(bits + 8 * done, bytes + done)) done += 8;
  while (done + 2 <= groups && packSixteenBitCharacters(bits + 8 * done, bytes + done)) done += 2;
  while (done < groups && packEightBitCharacters(bits + 8 * done, bytes[done])) ++done;
  return done;
}

/// Unpacks `count` bytes into 8 * count bit characters at `bits`.
void unpackBytes(const uint8_t* bytes, std::size_t count, char* bits);

/// Orders the streamed stores before all that follow.
inline void endStreaming() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

/// Whether `bits` may be stored to past the cache, as unpackFourBytes<true>
/// does: a large image is written once and read back long after.
inline bool streamable(const char* bits) { return reinterpret_cast<uintptr_t>(bits) % 16 == 0; }

/// Unpacks four bytes into 32 bit characters at `bits`; streamed past the
/// cache when asked (`bits` streamable, and a fence after the last store).
template <bool kStream = false>
inline void unpackFourBytes(const uint8_t* bytes, char* bits) {
#if defined(__SSE2__)
  // Each byte spread over eight lanes, each lane keeping its own bit, which
  // turns '0' into '1' where it is set.
  uint32_t four;
  std::memcpy(&four, bytes, 4);
  __m128i x = _mm_cvtsi32_si128(static_cast<int>(four));
  x = _mm_unpacklo_epi8(x, x);
  x = _mm_unpacklo_epi16(x, x);
  const __m128i lanes = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i zeros = _mm_set1_epi8('0');
  __m128i first = _mm_cmpeq_epi8(_mm_and_si128(_mm_unpacklo_epi32(x, x), lanes), lanes);
  __m128i second = _mm_cmpeq_epi8(_mm_and_si128(_mm_unpackhi_epi32(x, x), lanes), lanes);
  auto* out = reinterpret_cast<__m128i*>(bits);
  if constexpr (kStream) {
    _mm_stream_si128(out, _mm_sub_epi8(zeros, first));
    _mm_stream_si128(out + 1, _mm_sub_epi8(zeros, second));
  } else {
    _mm_storeu_si128(out, _mm_sub_epi8(zeros, first));
    _mm_storeu_si128(out + 1, _mm_sub_epi8(zeros, second));
  }
#else
  unpackBytes(bytes, 4, bits);
#endif
}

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
