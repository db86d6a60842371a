#include "records/character_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

std::vector<uint8_t> randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

std::string bitsAt(const BitImage& image, int32_t from, int32_t count) {
  return std::string(image.bits + from, static_cast<std::size_t>(count));
}

void putBits(BitImage& image, int32_t at, const std::string& bits) {
  seekBits(image, at, seekFromStart);
  writeBits(bits.data(), static_cast<uint32_t>(bits.size()), image);
}

TEST(CharacterRecord, FieldsSitWhereTheLayoutSays) {
  std::vector<uint8_t> zeros(200);
  BitImageHandle image = makeBitImage(zeros);
  const int32_t at = 13;
  putBits(*image, at + 0, "1000001" "1000010");  // firstName "AB"
  putBits(*image, at + 49, "1011010");           // secondName "Z"
  putBits(*image, at + 154, "1");                // bitsF0[0]
  putBits(*image, at + 182, "10" "01");          // smallValue1 2, smallValue2 1
  putBits(*image, at + 271, "0010110001");       // health 300, low byte first
  putBits(*image, at + 291, "11101000000011");   // stamina 1000
  putBits(*image, at + 402, "1");                // last bit of bitsF4
  putBits(*image, at + 403, "00000101");         // strength 5
  putBits(*image, at + 491, "11111111");         // antiFireMax 255
  putBits(*image, at + 1044, "1");               // last bit of tailBits
  seekBits(*image, at, seekFromStart);

  CharacterRecord record;
  EXPECT_EQ(decodeCharacter(*image, record, false), 0);
  EXPECT_EQ(image->position, at + kRecordBits);
  EXPECT_EQ(std::string(record.firstName, 7), std::string("AB\0\0\0\0\0", 7));
  EXPECT_EQ(record.secondName[0], 'Z');
  EXPECT_EQ(record.bitsF0[0], '1');
  EXPECT_EQ(record.smallValue1, 2);
  EXPECT_EQ(record.smallValue2, 1);
  EXPECT_EQ(record.health, 300);
  EXPECT_EQ(record.healthMax, 0);
  EXPECT_EQ(record.stamina, 1000);
  EXPECT_EQ(record.bitsF4[63], '1');
  EXPECT_EQ(record.strength, 5);
  EXPECT_EQ(record.antiFireMax, 255);
  EXPECT_EQ(record.tailBits[545], '1');
  EXPECT_EQ(record.tailBits[544], '0');
}

TEST(CharacterRecord, ValuesWiderThanTheirFieldKeepTheLowBits) {
  std::vector<uint8_t> ones(140, 0xFF);
  BitImageHandle image = makeBitImage(ones);
  CharacterRecord record;
  decodeCharacter(*image, record, false);
  record.health = 1024;
  record.strength = 256;
  record.stamina = -1;
  record.mana = 300;
  seekBits(*image, 0, seekFromStart);
  EXPECT_EQ(encodeCharacter(*image, record), 0);
  EXPECT_EQ(image->position, kRecordBits);
  EXPECT_EQ(bitsAt(*image, 271, 10), "0000000000");
  EXPECT_EQ(bitsAt(*image, 403, 8), "00000000");
  EXPECT_EQ(bitsAt(*image, 291, 14), "11111111111111");
  EXPECT_EQ(bitsAt(*image, 319, 10), "0010110001");

  seekBits(*image, 0, seekFromStart);
  decodeCharacter(*image, record, false);
  EXPECT_EQ(record.stamina, 16383);
  EXPECT_EQ(record.health, 0);
}

TEST(CharacterRecord, PartyRoundTripsAtAnyBitOffset) {
  for (int32_t offset : {0, 8, 13, 1001}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> bytes = randomBytes(1200, static_cast<unsigned>(offset));
    BitImageHandle image = makeBitImage(bytes);
    std::string before = bitsAt(*image, 0, image->length);
    Party party;
    seekBits(*image, offset, seekFromStart);
    for (CharacterRecord& record : party.slots) decodeCharacter(*image, record, false);
    EXPECT_EQ(image->position, offset + 4 * kRecordBits);
    std::memset(image->bits + offset, 'x', 4 * kRecordBits);
    seekBits(*image, offset, seekFromStart);
    for (const CharacterRecord& record : party.slots) encodeCharacter(*image, record);
    EXPECT_EQ(image->position, offset + 4 * kRecordBits);
    EXPECT_EQ(bitsAt(*image, 0, image->length), before);
  }
}

TEST(CharacterRecord, DebugModePrintsWhereEachRecordBegins) {
  std::vector<uint8_t> bytes = randomBytes(1000, 7);
  BitImageHandle image = makeBitImage(bytes);
  seekBits(*image, 3000, seekFromStart);
  CapturedStream out;
  Party party;
  for (CharacterRecord& record : party.slots) decodeCharacter(*image, record, true, out.get());
  EXPECT_EQ(out.text(), "RC:00000BB8\nRC:00000FCD\nRC:000013E2\nRC:000017F7\n");

  CapturedStream quiet;
  decodeCharacter(*image, party.slots[0], false, quiet.get());
  EXPECT_EQ(quiet.text(), "");
}

TEST(CharacterRecord, RecordCutShortByTheImageReadsZeros) {
  // 300 bits are left after position 900: the image ends after the first
  // nine bits of stamina (record bits 291 to 304).
  std::vector<uint8_t> ones(150, 0xFF);
  BitImageHandle image = makeBitImage(ones);
  seekBits(*image, 900, seekFromStart);
  CapturedStream err;
  CharacterRecord record;
  EXPECT_EQ(decodeCharacter(*image, record, false, stdout, err.get()), 0);
  EXPECT_EQ(record.health, 1023);
  EXPECT_EQ(record.healthMax, 1023);
  EXPECT_EQ(record.stamina, 0xFF | (0x20 << 8));  // the low byte and bit 13 were there
  EXPECT_EQ(record.staminaMax, 0);
  EXPECT_EQ(record.strength, 0);
  EXPECT_EQ(record.bitsF4[0], '0');
  EXPECT_EQ(record.tailBits[545], '0');
  std::string expected;
  for (int field = 10; field < 28; ++field) expected += "ERROR: read past end of file\n";
  EXPECT_EQ(err.text(), expected);

  CapturedStream writeErr;
  seekBits(*image, 900, seekFromStart);
  encodeCharacter(*image, record, writeErr.get());
  EXPECT_EQ(image->length, 1200);
  std::string writes;
  for (int field = 10; field < 28; ++field)
    writes += "ERROR: write past end of file (extend unsupported)\n";
  EXPECT_EQ(writeErr.text(), writes);
}

}  // namespace
