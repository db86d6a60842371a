#include "saved_game/packed_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "bits/bit_packing.h"
#include "tests/test_support.h"

namespace {

using testing_support::readFileBytes;
using testing_support::TempDir;

// What packing the whole image in one pass gives, with the bits short of a
// byte at its end.
std::vector<uint8_t> packedAtOnce(const BitImage& image, int& paddedBits) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(image.length) / 8 + 2);
  PendingByte pending;
  bytes.resize(packBitCharacters(image.bits, static_cast<std::size_t>(image.length), pending,
                                 bytes.data()));
  paddedBits = pending.count == 0 ? 0 : 8 - pending.count;
  if (pending.count > 0) bytes.push_back(static_cast<uint8_t>(pending.value << paddedBits));
  return bytes;
}

// Large images are packed block by block side by side: what is written
// must still be what one pass gives, also where characters that are no
// bits shift every byte after them (in the first block, in a block packed
// by another thread, late in a block packed in parts, in the last).
TEST(PackedImage, WritesWhatOnePassPacks) {
  const std::size_t bytes = (std::size_t{9} << 20) + 5;
  const std::size_t block = std::size_t{8} << 20;  // characters a block packs
  const struct {
    const char* what;
    std::vector<std::size_t> noBits;
  } cases[] = {
      {"only bits", {}},
      {"one in the first block", {3}},
      {"one in a later batch", {5 * block + 17}},
      {"one late in a block", {2 * block + block / 2 + 3}},
      {"three in the last block", {8 * bytes - 1, 8 * bytes - 9, 8 * bytes - 30}},
  };
  std::mt19937 generator(5);
  std::vector<uint8_t> random(bytes);
  for (uint8_t& byte : random) byte = static_cast<uint8_t>(generator());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BitImageHandle image = makeBitImage(random);
    ASSERT_TRUE(image);
    for (std::size_t at : c.noBits) image->bits[at] = 'x';
    int expectedPadding = 0;
    const std::vector<uint8_t> expected = packedAtOnce(*image, expectedPadding);
    TempDir dir;
    int fd = open(dir.file("packed").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    int paddedBits = 0;
    int64_t written = 0;
    // As on a machine of four cores, so that blocks are packed by the crew.
    EXPECT_FALSE(writePackedImage(fd, *image, paddedBits, written, 4));
    close(fd);
    EXPECT_EQ(paddedBits, expectedPadding);
    EXPECT_EQ(written, static_cast<int64_t>(expected.size()));
    EXPECT_TRUE(readFileBytes(dir.file("packed")) == expected);
  }
}

}  // namespace
