/*
 * Converts between '0'/'1' characters and values by shifting single bits. The low-byte-first pair
 * builds on the plain pair, only changing where the low 8 bits stand in the run.
 */
#include "records/codecs.h"

#include <algorithm>

int32_t decodeNumber(const char* run, int32_t width) {
  uint32_t value = 0;
  for (int32_t i = 0; i < width; ++i) value = value << 1 | (run[i] == '1' ? 1u : 0u);
  return static_cast<int32_t>(value);
}

int32_t decodeNumberLowByteFirst(const char* run, int32_t width) {
  if (width <= 8) return decodeNumber(run, width);
  auto high = static_cast<uint32_t>(decodeNumber(run + 8, width - 8));
  // For "0010110001" the first 8 characters give 44 and the last 2 give 1, so 1 << 8 | 44 = 300.
  auto low = static_cast<uint32_t>(decodeNumber(run, 8));
  return static_cast<int32_t>(high << 8 | low);
}

int32_t decodeText(char* text, const char* run, int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    // Each character stands for its code minus that of '0', as an 8-bit sum.
    unsigned code = 0;
    for (int bit = 0; bit < 7; ++bit)
      code += static_cast<unsigned>(static_cast<unsigned char>(run[7 * c + bit]) - '0') << (6 - bit);
    text[c] = static_cast<char>(code & 0xFFu);
  }
  return 0;
}

int32_t encodeNumber(char* run, int32_t value, uint32_t width) {
  auto bits = static_cast<uint32_t>(value);
  for (uint32_t i = 0; i < width; ++i) {
    uint32_t bit = width - 1 - i;
    // Widths above 32 get leading '0's; the check on bit comes first because a shift by 32 or more
    // is undefined.
    run[i] = bit < 32 && (bits >> bit & 1u) ? '1' : '0';
  }
  run[width] = '\0';
  return 0;
}

int32_t encodeNumberLowByteFirst(char* run, int32_t value, int32_t width) {
  encodeNumber(run, value, static_cast<uint32_t>(std::max(width, 0)));
  // 300 in 10 bits is "0100101100"; moving its last 8 characters to the front gives "0010110001".
  if (width > 8) std::rotate(run, run + (width - 8), run + width);
  return 0;
}

void encodeText(char* run, const char* text, int32_t count) {
  for (int32_t c = 0; c < count; ++c) {
    auto code = static_cast<unsigned char>(text[c]);
    for (int bit = 0; bit < 7; ++bit) run[7 * c + bit] = code >> (6 - bit) & 1u ? '1' : '0';
  }
}
