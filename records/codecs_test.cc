/*
 * Checks the codecs against runs written out by hand, so that an error made alike in encoding and
 * decoding cannot cancel itself out. Buffers are filled with 'x' where a stray or missing
 * character at the end of the output has to show.
 */
#include "records/codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct NumberCase {
  const char* run;
  int32_t value;
};

TEST(Codecs, DecodeNumberReadsMostSignificantFirst) {
  // "1x1" gives 5 because a character other than '1' counts as clear; the empty run gives 0.
  const NumberCase cases[] = {
      {"11", 3}, {"00000000", 0}, {"11111111", 255}, {"1x1", 5}, {"10000000", 128}, {"", 0},
  };
  for (const auto& c : cases) {
    std::string run = c.run;
    EXPECT_EQ(decodeNumber(run.data(), static_cast<int32_t>(run.size())), c.value) << c.run;
  }
}

TEST(Codecs, LowByteFirstRoundTrips) {
  // 1024 and -1 do not fit their widths, so they come back as 0 and as all ones.
  const NumberCase cases[] = {
      {"10000000", 128},        {"0010110001", 300},      {"0000000011", 768},
      {"11101000000011", 1000}, {"0000000000", 1024},     {"1111111111", 1023},
      {"1111111111", -1},       {"11111111111111", -1},   {"00000001000000", 1},
  };
  for (const auto& c : cases) {
    std::string expected = c.run;
    auto width = static_cast<int32_t>(expected.size());
    char run[40];
    encodeNumberLowByteFirst(run, c.value, width);
    EXPECT_EQ(std::string(run), expected) << c.value;  // the NUL after the run ends it
    // What survives the width: 1024 & 1023 = 0. The shift is defined since the widths here stay
    // below 32.
    auto modulo = static_cast<int32_t>(static_cast<uint32_t>(c.value) & ((1u << width) - 1));
    EXPECT_EQ(decodeNumberLowByteFirst(expected.data(), width), modulo) << c.run;
  }
}

TEST(Codecs, EncodeNumberKeepsTheLowBits) {
  const struct {
    int32_t value;
    uint32_t width;
    const char* run;
  } cases[] = {
      {5, 2, "01"},         {-1, 10, "1111111111"},       {256, 8, "00000000"},
      {3, 2, "11"},         {INT32_MIN, 32, "10000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    char run[40];
    // Without the NUL from encodeNumber, the string built below would run on into the 'x'
    // characters.
    std::memset(run, 'x', sizeof run);
    encodeNumber(run, c.value, c.width);
    EXPECT_EQ(std::string(run), c.run) << c.value;
  }
}

TEST(Codecs, TextIsSevenBitsPerCharacter) {
  // 0xC1 is 'A' with bit 7 set, and encodes as 'A' does.
  const struct {
    std::string text;
    std::string run;
  } cases[] = {
      {"A", "1000001"},
      {std::string(1, '\0'), "0000000"},
      {"\xC1", "1000001"},
      {"AB", "10000011000010"},
  };
  for (const auto& c : cases) {
    std::string run(c.run.size() + 1, 'x');
    encodeText(run.data(), c.text.data(), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(run, c.run + "x") << c.run;  // nothing written after the run
  }
  // The third 'x' must survive, as two codes are decoded and no terminator follows.
  char text[3] = {'x', 'x', 'x'};
  EXPECT_EQ(decodeText(text, "10000011000010", 2), 0);
  EXPECT_EQ(std::string(text, 3), "ABx");
}

}  // namespace
