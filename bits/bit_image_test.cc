/*
 * Checks the cursor arithmetic, the clipping at the end and the buffer sizing of the bit image.
 * The cursor tests build an image from one or two literal bytes, place the cursor with seekBits,
 * then compare return values, characters and cursor with hand-worked results, catching messages in
 * CapturedNotes where the text matters. The sizing tests work around multiples of kHugePageBytes,
 * where rounding changes the allocation.
 */
#include "bits/bit_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/captured_notes.h"

using testing_support::CapturedNotes;

namespace {

// The length is passed explicitly because the characters after it are spare and carry no
// terminator to stop at.
std::string bitText(const BitImage& image) {
  return std::string(image.bits, static_cast<std::size_t>(image.length));
}

BitImageHandle imageOf(const std::vector<uint8_t>& bytes) { return makeBitImage(bytes); }

TEST(BitImage, ReadStopsAtTheEndAndReportsOnce) {
  BitImageHandle image = imageOf({0xFF, 0x0F});
  seekBits(*image, image->length - 4, seekFromStart);
  CapturedNotes err;
  char destination[11] = "xxxxxxxxxx";
  // Two bytes make 16 characters and the cursor stands at 12, so four of the ten are copied and
  // six 'x' stay.
  EXPECT_EQ(readBits(destination, 10, *image, err.sink()), 4);
  EXPECT_EQ(std::string(destination), "1111xxxxxx");
  EXPECT_EQ(image->position, image->length);
  EXPECT_EQ(err.errors, "ERROR: read past end of file\n");

  CapturedNotes again;
  // At the end a failed read returns 0, just as a complete one does; only the message tells them
  // apart.
  EXPECT_EQ(readBits(destination, 3, *image, again.sink()), 0);
  EXPECT_EQ(again.errors, "ERROR: read past end of file\n");
}

TEST(BitImage, ZeroCountTransfersNothing) {
  BitImageHandle image = imageOf({0x00});
  seekBits(*image, 0, seekFromEnd);
  CapturedNotes err;
  EXPECT_EQ(readBits(nullptr, 0, *image, err.sink()), 0);
  EXPECT_EQ(writeBits(nullptr, 0, *image, err.sink()), 0);
  EXPECT_EQ(err.errors, "");
}

TEST(BitImage, WriteOverwritesInPlaceAndNeverGrows) {
  BitImageHandle image = imageOf({0x00});
  seekBits(*image, 2, seekFromStart);
  EXPECT_EQ(writeBits("111", 3, *image, NoteSink{}), 0);
  EXPECT_EQ(bitText(*image), "00111000");
  EXPECT_EQ(image->position, 5);

  CapturedNotes err;
  // The cursor is at 5 of 8, so three of the four characters fit.
  EXPECT_EQ(writeBits("1111", 4, *image, err.sink()), 3);
  EXPECT_EQ(bitText(*image), "00111111");
  EXPECT_EQ(image->length, 8);
  EXPECT_EQ(writeBits("1", 1, *image, err.sink()), 0);
  EXPECT_EQ(err.errors,
            "ERROR: write past end of file (extend unsupported)\n"
            "ERROR: write past end of file (extend unsupported)\n");
}

TEST(BitImage, SeekReturnsThePreviousPosition) {
  BitImageHandle image = imageOf({0x12, 0x34});
  // Each call returns where the one before left the cursor: 0, 0, 3, 5, then 16.
  EXPECT_EQ(seekBits(*image, 0, seekFromCurrent), 0);
  EXPECT_EQ(seekBits(*image, 3, seekFromStart), 0);
  EXPECT_EQ(seekBits(*image, 2, seekFromCurrent), 3);
  EXPECT_EQ(seekBits(*image, 0, seekFromEnd), 5);
  EXPECT_EQ(seekBits(*image, 0, seekFromStart), 16);
  EXPECT_EQ(image->position, 0);

  // A target past the end is accepted: 16 + 5 = 21. Only the transfer that follows reports it.
  EXPECT_EQ(seekBits(*image, 5, seekFromEnd), 0);
  EXPECT_EQ(image->position, 21);
  CapturedNotes err;
  char bit;
  EXPECT_EQ(readBits(&bit, 1, *image, err.sink()), 0);
  EXPECT_EQ(err.errors, "ERROR: read past end of file\n");
}

TEST(BitImage, SeekRefusesUnknownOriginsAndNegativePositions) {
  BitImageHandle image = imageOf({0x12});
  seekBits(*image, 4, seekFromStart);
  for (uint32_t origin : {3u, 0xFFFFFFFFu}) EXPECT_EQ(seekBits(*image, 0, origin), -1) << origin;
  EXPECT_EQ(seekBits(*image, -5, seekFromCurrent), -1);
  EXPECT_EQ(seekBits(*image, -1, seekFromStart), -1);
  // 8 + INT32_MAX does not fit 32 bits, so the sum must not wrap into a valid position.
  EXPECT_EQ(seekBits(*image, INT32_MAX, seekFromEnd), -1);
  EXPECT_EQ(image->position, 4);
}

// The spare characters must fit as well, also in a buffer of huge pages
// that the image fills all but a few characters of, or just over: there a
// rounding the wrong way loses them, or more, silently without a sanitizer.
TEST(BitImage, TheBufferHoldsTheSpareCharactersAtEverySize) {
  const std::size_t spare = kSpareBits;
  for (std::size_t pages : {1u, 2u, 3u, 32u}) {
    std::size_t edge = pages * kHugePageBytes;
    // At edge - spare the buffer fills its pages exactly; eight characters more need another page.
    for (std::size_t length : {edge - spare - 8, edge - spare, edge - spare + 8, edge - 8, edge,
                               edge + 8, edge + kHugePageBytes / 2}) {
      SCOPED_TRACE(testing::Message() << length << " characters");
      std::size_t bytes = bitBufferBytes(length);
      EXPECT_GE(bytes, length + spare);
      EXPECT_LT(bytes, length + spare + kHugePageBytes);
      if (length + spare >= kHugePageBytes) {
        EXPECT_EQ(bytes % kHugePageBytes, 0u);
      }
    }
  }
  EXPECT_EQ(bitBufferBytes(0), spare);
  // Below one huge page nothing is rounded: the size is just the length plus the ten spare
  // characters.
  EXPECT_EQ(bitBufferBytes(kHugePageBytes - spare - 8), kHugePageBytes - 8);
}

// A sanitizer sees an image just over a huge page written past its buffer.
TEST(BitImage, ImagesJustOverAHugePageLoadWhole) {
  // Even the smallest, 8 characters short of a huge page, spills into a second one through its ten
  // spare characters.
  for (std::size_t bytes : {kHugePageBytes / 8 - 1, kHugePageBytes / 8, kHugePageBytes / 8 + 1}) {
    SCOPED_TRACE(bytes);
    std::vector<uint8_t> file(bytes, 0);
    file.back() = 0x81;
    BitImageHandle image = imageOf(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->length, static_cast<int32_t>(8 * bytes));
    EXPECT_EQ(std::string(image->bits + image->length - 8, 8), "10000001");
    std::memset(image->bits + image->length, 'x', kSpareBits);  // the spare room is there
  }
}

}  // namespace
