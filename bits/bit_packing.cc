#include "bits/bit_packing.h"

namespace {

// The eight bit characters of every byte value, most significant bit first.
constexpr auto kByteBits = [] {
  std::array<std::array<char, 8>, 256> table{};
  for (int value = 0; value < 256; ++value)
    for (int bit = 0; bit < 8; ++bit)
      table[value][bit] = (value >> (7 - bit)) & 1 ? '1' : '0';
  return table;
}();

}  // namespace


void unpackBytes(const uint8_t* bytes, std::size_t count, char* bits) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (streamable(bits)) {
    for (; i + 4 <= count; i += 4) unpackFourBytes<true>(bytes + i, bits + 8 * i);
    endStreaming();
  }
  for (; i + 4 <= count; i += 4) unpackFourBytes(bytes + i, bits + 8 * i);
#endif
  for (; i < count; ++i) std::memcpy(bits + 8 * i, kByteBits[bytes[i]].data(), 8);
}

// Whole bytes at a time while the stream stays byte-aligned, one character
// at a time around any character that is no bit.
std::size_t packBitCharacters(const char* bits, std::size_t count, PendingByte& pending,
                              uint8_t* out) {
  std::size_t produced = 0;
  for (std::size_t i = 0; i < count;) {
    if (pending.count == 0) {
      std::size_t packed = packBitRun(bits + i, (count - i) / 8, out + produced);
      produced += packed;
      i += 8 * packed;
      if (i == count) break;
    }
    char c = bits[i++];
    if (c != '0' && c != '1') continue;
    pending.value = pending.value << 1 | static_cast<unsigned>(c - '0');
    if (++pending.count == 8) {
      out[produced++] = static_cast<uint8_t>(pending.value);
      pending = {};
    }
  }
  return produced;
}
