#include "saved_game/saved_game_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <string>

#include "tests/captured_notes.h"
#include "tests/test_support.h"

using testing_support::CapturedNotes;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

std::string bitText(const BitImage& image) {
  return std::string(image.bits, static_cast<std::size_t>(image.length));
}

// The first byte of `bytes` whose eight characters the image does not hold
// as it unpacks them, or -1 when it holds them all (and no more).
int64_t firstByteUnlike(const BitImage& image, const std::vector<uint8_t>& bytes) {
  if (static_cast<std::size_t>(image.length) != 8 * bytes.size()) return 0;
  char eights[256][8];
  for (int value = 0; value < 256; ++value)
    for (int bit = 0; bit < 8; ++bit) eights[value][bit] = (value >> (7 - bit)) & 1 ? '1' : '0';
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (std::memcmp(image.bits + 8 * i, eights[bytes[i]], 8) != 0) return static_cast<int64_t>(i);
  return -1;
}

TEST(SavedGameLoad, LoadsEveryByteValueMostSignificantBitFirst) {
  TempDir dir;
  writeFileBytes(dir.file("all.sav"), testing_support::everyByteValue());
  SavedGameFile file;
  BitImageHandle image;
  EXPECT_FALSE(loadBitImage(dir.file("all.sav"), file, image));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->length, 2048);
  EXPECT_EQ(image->position, 0);
  // 0x0D, 0x0A and 0x1A included
  EXPECT_EQ(bitText(*image), testing_support::bitTextOf(testing_support::everyByteValue()));
}

TEST(SavedGameLoad, SingleByteAndEmptyFile) {
  TempDir dir;
  writeFileBytes(dir.file("a5"), {0xA5});
  writeFileBytes(dir.file("empty"), {});
  BitImageHandle a5 = loadBitImage(dir.file("a5"));
  ASSERT_TRUE(a5);
  EXPECT_EQ(bitText(*a5), "10100101");

  BitImageHandle empty = loadBitImage(dir.file("empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->length, 0);
  EXPECT_EQ(empty->position, 0);
  CapturedNotes err;
  char bit = 'x';
  EXPECT_EQ(readBits(&bit, 1, *empty, err.sink()), 0);
  EXPECT_EQ(bit, 'x');
  EXPECT_EQ(err.all, "ERROR: read past end of file\n");
}

TEST(SavedGameLoad, RefusesWhatIsNoReadableRegularFile) {
  TempDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  mkfifo(dir.file("fifo").c_str(), 0644);
  for (const char* name : {"missing.sav", "folder", "fifo"}) {
    SCOPED_TRACE(name);
    SavedGameFile file;
    BitImageHandle image;
    Failure failed = loadBitImage(dir.file(name), file, image);
    EXPECT_FALSE(image);
    EXPECT_EQ(failed.step, FailedStep::kOpen);
    EXPECT_EQ(failed.error, std::string(name) == "folder" ? EISDIR : name[0] == 'm' ? ENOENT : EINVAL);
  }
}

TEST(SavedGameLoad, RefusesFileWhoseBitCountDoesNotFit) {
  TempDir dir;
  std::string path = dir.file("huge.sav");
  writeFileBytes(path, {});
  ASSERT_EQ(truncate(path.c_str(), kTooLargeFileBytes), 0);  // sparse: costs no disk
  SavedGameFile file;
  BitImageHandle image;
  EXPECT_EQ(loadBitImage(path, file, image).step, FailedStep::kTooLarge);
  EXPECT_FALSE(image);
}

}  // namespace

namespace {

// Sets the bits of `pattern` into `bytes` from bit `at` on, first bit the
// most significant of its byte.
void plantBits(std::vector<uint8_t>& bytes, const std::string& pattern, std::size_t at) {
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    std::size_t bit = at + k;
    auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    bytes[bit / 8] = static_cast<uint8_t>(pattern[k] == '1' ? bytes[bit / 8] | mask
                                                            : bytes[bit / 8] & ~mask);
  }
}

TEST(SavedGameLoad, SearchesAsItReadsAcrossItsBlocks) {
  // Reads go a quarter of a MiB at a time: a match may begin in one block
  // and end in the next. Of two matches the first counts, even where a
  // later block is searched first, as it may be in a large file whose
  // blocks are searched side by side.
  const std::string pattern = "1011001110001111000011111000001111110000000111111";
  const std::size_t blockBits = std::size_t{2} << 20;
  for (std::size_t size : {(std::size_t{4} << 20) + 3, (std::size_t{9} << 20) + 3}) {
    const std::size_t last = 8 * size - pattern.size();
    const bool large = size > (std::size_t{8} << 20);
    const struct {
      std::vector<std::size_t> planted;
      int64_t found;
      bool alsoLarge;  // worth the time of a file large enough for threads
    } cases[] = {
        {{blockBits - 20}, int64_t(blockBits - 20), false},
        {{0, blockBits + 5}, 0, false},
        {{last, blockBits + 5}, int64_t(blockBits + 5), true},
        {{last / 2, last}, int64_t(last / 2), true},
        {{3 * blockBits + 7, 2 * blockBits + 1}, int64_t(2 * blockBits + 1), true},
        {{last}, int64_t(last), false},
        {{}, kNothingFound, true},
    };
    for (const auto& c : cases) {
      if (large && !c.alsoLarge) continue;
      SCOPED_TRACE(testing::Message() << "size " << size << ", found " << c.found);
      TempDir dir;
      std::vector<uint8_t> bytes(size, 0x00);
      for (std::size_t at : c.planted) plantBits(bytes, pattern, at);
      writeFileBytes(dir.file("game.sav"), bytes);
      SavedGameFile file;
      BitSearch search;
      startBitSearch(search, pattern);
      BitImageHandle image;
      EXPECT_FALSE(loadBitImage(dir.file("game.sav"), file, image, &search));
      ASSERT_TRUE(image);
      EXPECT_EQ(search.found, c.found);
      EXPECT_EQ(image->position, 0);
      EXPECT_EQ(firstByteUnlike(*image, bytes), -1);
    }
  }
}

TEST(SavedGameLoad, HashesTheWholeFileAsItReadsIt) {
  // The same bytes give the same hash however large; one byte changed
  // anywhere, or two blocks that trade places, give another.
  TempDir dir;
  const std::size_t block = kContentHashBlock;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, block - 1, block, 2 * block + 9,
                           (std::size_t{9} << 20) + 5}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 / block + i);
    auto loadedHash = [&](const std::vector<uint8_t>& held) {
      writeFileBytes(dir.file("game.sav"), held);
      SavedGameFile file;
      BitImageHandle image;
      EXPECT_FALSE(loadBitImage(dir.file("game.sav"), file, image));
      EXPECT_TRUE(file.contentAsLoaded);
      EXPECT_EQ(file.contentAsLoaded.value_or(FileContent{}).size, static_cast<int64_t>(held.size()));
      return file.contentAsLoaded.value_or(FileContent{}).hash;
    };
    const ContentHash whole = loadedHash(bytes);
    EXPECT_EQ(whole, contentHashOf({reinterpret_cast<const char*>(bytes.data()), size}));
    for (std::size_t at : {std::size_t{0}, size / 2, size - 1}) {
      if (size == 0) break;
      std::vector<uint8_t> changed = bytes;
      changed[at] ^= 0x20;
      EXPECT_NE(loadedHash(changed), whole) << at;
    }
    if (size > 2 * block) {
      std::vector<uint8_t> traded = bytes;
      std::swap_ranges(traded.begin(), traded.begin() + block, traded.begin() + block);
      EXPECT_NE(loadedHash(traded), whole);
    }
    EXPECT_NE(loadedHash(std::vector<uint8_t>(size + 1, 0)), loadedHash(std::vector<uint8_t>(size, 0)));
  }
}

}  // namespace
