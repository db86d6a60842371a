/*
 * Hashes contents in two levels: each block is hashed from its own bytes and size, then the block
 * hashes are folded into a running state that also counts the bytes, and the final step mixes that
 * count in. Each fold works on the state the last one left, so blocks may be hashed in any order
 * but must be added in the order of the file. The result can be written as text and read back.
 */
#include "files/content_hash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// All four constants are odd, so multiplying by one of them modulo 2^64 never maps two different
// values to the same result.
constexpr uint64_t kMultiplyFirst = 0x9e3779b97f4a7c15u;
constexpr uint64_t kMultiplySecond = 0xc2b2ae3d27d4eb4fu;
constexpr uint64_t kStirFirst = 0xff51afd7ed558ccdu;
constexpr uint64_t kStirSecond = 0xc4ceb9fe1a85ec53u;

// `by` must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined.
uint64_t rotated(uint64_t value, int by) { return value << by | value >> (64 - by); }

// Every bit of `value` spread over every bit of the result.
uint64_t stirred(uint64_t value) {
  // Multiplication carries differences only towards the high bits; the shifts bring them back
  // down. Each step can be reversed, so different values stay different.
  value ^= value >> 33;
  value *= kStirFirst;
  value ^= value >> 33;
  value *= kStirSecond;
  value ^= value >> 33;
  return value;
}

}  // namespace

ContentHash blockContentHash(const uint8_t* bytes, std::size_t size) {
  // Eight chains of their own, each taking every eighth word in its turn,
  // so that the words of a block are hashed side by side with one multiply
  // each; each word placed by its count in its chain, so that no two words
  // can trade places unseen.
  constexpr std::size_t kLanes = 8;
  uint64_t lanes[kLanes];
  for (std::size_t lane = 0; lane < kLanes; ++lane)
    lanes[lane] = stirred(size + lane * kMultiplyFirst);
  auto mix = [](uint64_t& lane, uint64_t word) { lane = rotated(lane ^ word, 29) * kMultiplySecond; };
  std::size_t at = 0;
  // Takes 64 bytes a round. A block of 100 bytes gets one round, and the loop after it spreads the
  // other 36 over lanes 0 to 4, the last of them taking 4 bytes.
  for (; at + 8 * kLanes <= size; at += 8 * kLanes) {
    uint64_t words[kLanes];
    std::memcpy(words, bytes + at, sizeof words);
    for (std::size_t lane = 0; lane < kLanes; ++lane) mix(lanes[lane], words[lane]);
  }
  // Fewer than 64 bytes are left here, so `lane` stays below kLanes.
  for (std::size_t lane = 0; at < size; at += 8, ++lane) {
    // Zeros fill up a short last word. The size in each lane's start tells such a block from one
    // that really ends in those zeros.
    uint64_t word = 0;
    std::memcpy(&word, bytes + at, std::min<std::size_t>(8, size - at));
    mix(lanes[lane], word);
  }
  uint64_t first = kStirFirst, second = kStirSecond;
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    first = stirred(first ^ lanes[lane]);
    second = stirred(rotated(second, 23) + lanes[lane]);
  }
  return {first, stirred(second ^ first)};
}

void addBlock(ContentHasher& hasher, const ContentHash& block, std::size_t size) {
  hasher.folded.first = stirred(hasher.folded.first ^ block.first) + size;
  hasher.folded.second = stirred(rotated(hasher.folded.second, 17) + block.second) ^ size;
  hasher.bytes += size;
}

ContentHash finalHash(const ContentHasher& hasher) {
  return {stirred(hasher.folded.first ^ hasher.bytes),
          stirred(hasher.folded.second + hasher.bytes * kMultiplyFirst)};
}

ContentHash contentHashOf(std::string_view bytes) {
  ContentHasher hasher;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  // Empty input adds no block, and its hash comes from the hasher's starting state alone.
  for (std::size_t at = 0; at < bytes.size(); at += kContentHashBlock) {
    std::size_t size = std::min(kContentHashBlock, bytes.size() - at);
    addBlock(hasher, blockContentHash(data + at, size), size);
  }
  return finalHash(hasher);
}

std::string contentHashText(const ContentHash& hash) {
  // 32 digits and the terminating null.
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.first),
                static_cast<unsigned long long>(hash.second));
  return text;
}

bool readContentHash(std::string_view text, ContentHash& hash) {
  if (text.size() != 32) return false;
  uint64_t halves[2] = {0, 0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Capital letters are refused, as contentHashText writes only small ones.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    // Digits 0 to 15 build the first half and 16 to 31 the second, the highest digit first.
    halves[i / 16] = halves[i / 16] << 4 | static_cast<uint64_t>(digit);
  }
  // Reached only when all 32 digits were good, so a refused text leaves `hash` as it was.
  hash = {halves[0], halves[1]};
  return true;
}
