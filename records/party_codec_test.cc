#include "records/party_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/test_support.h"

using testing_support::CapturedStream;
using testing_support::randomBytes;

namespace {

std::string bitsAt(const BitImage& image, int32_t from, int32_t count) {
  return std::string(image.bits + from, static_cast<std::size_t>(count));
}

// Wherever the cursor stood before, the party is read from and written at
// the position given.
TEST(PartyCodec, PartyRoundTripsAtAnyBitOffset) {
  for (int32_t offset : {0, 8, 13, 1001}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> bytes = randomBytes(1200, static_cast<unsigned>(offset));
    BitImageHandle image = makeBitImage(bytes);
    std::string before = bitsAt(*image, 0, image->length);
    Party party;
    seekBits(*image, 5, seekFromStart);
    decodeParty(*image, offset, party, false);
    EXPECT_EQ(image->position, offset + 4 * kRecordBits);
    std::memset(image->bits + offset, 'x', 4 * kRecordBits);
    seekBits(*image, 0, seekFromEnd);
    encodeParty(*image, offset, party);
    EXPECT_EQ(image->position, offset + 4 * kRecordBits);
    EXPECT_EQ(bitsAt(*image, 0, image->length), before);
  }
}

TEST(PartyCodec, SwappedMembersLandInTheirNewSlots) {
  std::vector<uint8_t> bytes = randomBytes(600, 3);
  BitImageHandle image = makeBitImage(bytes);
  const int32_t at = 7;
  std::string record[4];
  for (int slot = 0; slot < 4; ++slot)
    record[slot] = bitsAt(*image, at + slot * kRecordBits, kRecordBits);
  Party party;
  decodeParty(*image, at, party, false);
  std::swap(party.slots[0], party.slots[2]);
  encodeParty(*image, at, party);
  const int from[4] = {2, 1, 0, 3};
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(bitsAt(*image, at + slot * kRecordBits, kRecordBits), record[from[slot]]) << slot;
}

TEST(PartyCodec, DebugModePrintsWhereEachRecordBegins) {
  std::vector<uint8_t> bytes = randomBytes(1000, 7);
  BitImageHandle image = makeBitImage(bytes);
  CapturedStream out;
  Party party;
  decodeParty(*image, 3000, party, true, out.get());
  EXPECT_EQ(out.text(), "RC:00000BB8\nRC:00000FCD\nRC:000013E2\nRC:000017F7\n");

  CapturedStream quiet;
  decodeParty(*image, 3000, party, false, quiet.get());
  EXPECT_EQ(quiet.text(), "");
}

}  // namespace
