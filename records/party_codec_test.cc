/*
 * Checks the party codec against raw copies of the image's bits, so that no field has to be known
 * by name. Random bytes go through decoding and encoding and must come back in the same place, or
 * in the swapped one. The last two tests watch what reaches the note sink: a trace for each record
 * in debug mode, and the errors of a party that runs past the end.
 */
#include "records/party_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/captured_notes.h"
#include "tests/test_support.h"

using testing_support::CapturedNotes;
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
    decodeParty(*image, offset, party, false, NoteSink{});
    EXPECT_EQ(image->position, offset + 4 * kRecordBits);
    // Wiping the party with a character that is no bit proves that the bits compared below were
    // written by encodeParty and are not just left over.
    std::memset(image->bits + offset, 'x', 4 * kRecordBits);
    seekBits(*image, 0, seekFromEnd);
    encodeParty(*image, offset, party, NoteSink{});
    EXPECT_EQ(image->position, offset + 4 * kRecordBits);
    EXPECT_EQ(bitsAt(*image, 0, image->length), before);
  }
}

TEST(PartyCodec, SwappedMembersLandInTheirNewSlots) {
  std::vector<uint8_t> bytes = randomBytes(600, 3);
  BitImageHandle image = makeBitImage(bytes);
  const int32_t at = 7;
  // The records are copied out before encodeParty writes over them.
  std::string record[4];
  for (int slot = 0; slot < 4; ++slot)
    record[slot] = bitsAt(*image, at + slot * kRecordBits, kRecordBits);
  Party party;
  decodeParty(*image, at, party, false, NoteSink{});
  std::swap(party.slots[0], party.slots[2]);
  encodeParty(*image, at, party, NoteSink{});
  // Slots 0 and 2 trade places, so slot 0 must now hold what was record 2; slots 1 and 3 keep
  // their own bits.
  const int from[4] = {2, 1, 0, 3};
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(bitsAt(*image, at + slot * kRecordBits, kRecordBits), record[from[slot]]) << slot;
}

TEST(PartyCodec, DebugModePrintsWhereEachRecordBegins) {
  std::vector<uint8_t> bytes = randomBytes(1000, 7);
  BitImageHandle image = makeBitImage(bytes);
  CapturedNotes out;
  Party party;
  decodeParty(*image, 3000, party, true, out.sink());
  // 3000 is 0xBB8, and each start lies one record, 1045 bits, after the one before: 3000, 4045,
  // 5090, 6135.
  EXPECT_EQ(out.all, "RC:00000BB8\nRC:00000FCD\nRC:000013E2\nRC:000017F7\n");
  EXPECT_EQ(out.traces, out.all);

  CapturedNotes quiet;
  decodeParty(*image, 3000, party, false, quiet.sink());
  EXPECT_EQ(quiet.all, "");
}

// A party that runs past the end: each record's trace comes before the
// errors of its own fields, so that the caller can print them in that order.
TEST(PartyCodec, TracesAndErrorsComeInTheOrderTheyArise) {
  std::vector<uint8_t> bytes(200, 0xFF);
  BitImageHandle image = makeBitImage(bytes);
  // With 1600 bits in the image the leader takes 555 to 1599, which leaves slots 1 to 3 without a
  // single bit.
  int32_t start = image->length - kRecordBits;  // the leader ends with the file
  CapturedNotes notes;
  Party party;
  decodeParty(*image, start, party, true, notes.sink());
  auto trace = [](int32_t at) {
    char line[16];
    std::snprintf(line, sizeof line, "RC:%08X\n", static_cast<uint32_t>(at));
    return std::string(line);
  };
  std::string expected = trace(start);
  for (int slot = 1; slot < 4; ++slot) {
    expected += trace(image->length);  // the cursor stays at the end
    // A field that begins at the end gives one error, however many bits wide it is.
    for (std::size_t f = 0; f < kRecordLayout.size(); ++f) expected += "ERROR: read past end of file\n";
  }
  EXPECT_EQ(notes.all, expected);
  EXPECT_EQ(notes.traces, trace(start) + trace(image->length) + trace(image->length) +
                              trace(image->length));
}

}  // namespace
