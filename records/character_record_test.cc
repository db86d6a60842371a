#include "records/character_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "records/codecs.h"
#include "tests/captured_notes.h"
#include "tests/test_support.h"

using testing_support::CapturedNotes;
using testing_support::randomBytes;

namespace {

std::string bitsAt(const BitImage& image, int32_t from, int32_t count) {
  return std::string(image.bits + from, static_cast<std::size_t>(count));
}

void putBits(BitImage& image, int32_t at, const std::string& bits) {
  seekBits(image, at, seekFromStart);
  writeBits(bits.data(), static_cast<uint32_t>(bits.size()), image, NoteSink{});
}

// The bits a field of the layout holds when it carries the value `k`: a
// number k + 1 (1 or 2 for the two 2-bit numbers), a text of the letters
// from 'A' + k, or raw bits with a single '1' at index k (modulo the
// width). No two fields carry the same value, and none is all clear.
std::string fieldBitsFor(const FieldLayout& f, int k) {
  std::string run(static_cast<std::size_t>(f.width), '0');
  if (f.coding == FieldCoding::kRawBits) {
    run[static_cast<std::size_t>(k % f.width)] = '1';
  } else if (f.coding == FieldCoding::kText) {
    std::string text;
    for (int c = 0; c < f.width / kBitsPerNameCharacter; ++c) text += static_cast<char>('A' + k + c);
    encodeText(run.data(), text.data(), static_cast<int32_t>(text.size()));
  } else {
    // Hand-written: low byte first above 8 bits, most significant bit first.
    auto value = static_cast<uint32_t>(f.width == 2 ? k % 3 + 1 : k + 1);
    std::string plain;
    for (int bit = f.width - 1; bit >= 0; --bit) plain += (value >> bit) & 1 ? '1' : '0';
    run = f.width > 8 ? plain.substr(plain.size() - 8) + plain.substr(0, plain.size() - 8) : plain;
  }
  return run;
}

TEST(CharacterRecord, LayoutIsTheSavedGamesRecordRowByRow) {
  // Written out by hand from the record's format, so that a width moved
  // between two fields of the list, or a row out of its place, shows.
  const struct {
    RecordField field;
    int32_t bitOffset;
    int32_t width;
    FieldCoding coding;
  } rows[] = {
      {RecordField::firstName, 0, 49, FieldCoding::kText},
      {RecordField::secondName, 49, 105, FieldCoding::kText},
      {RecordField::bitsF0, 154, 28, FieldCoding::kRawBits},
      {RecordField::smallValue1, 182, 2, FieldCoding::kNumber},
      {RecordField::smallValue2, 184, 2, FieldCoding::kNumber},
      {RecordField::bitsF1, 186, 22, FieldCoding::kRawBits},
      {RecordField::bitsF2, 208, 61, FieldCoding::kRawBits},
      {RecordField::bitsF3, 269, 2, FieldCoding::kRawBits},
      {RecordField::health, 271, 10, FieldCoding::kNumberLowByteFirst},
      {RecordField::healthMax, 281, 10, FieldCoding::kNumberLowByteFirst},
      {RecordField::stamina, 291, 14, FieldCoding::kNumberLowByteFirst},
      {RecordField::staminaMax, 305, 14, FieldCoding::kNumberLowByteFirst},
      {RecordField::mana, 319, 10, FieldCoding::kNumberLowByteFirst},
      {RecordField::manaMax, 329, 10, FieldCoding::kNumberLowByteFirst},
      {RecordField::bitsF4, 339, 64, FieldCoding::kRawBits},
      {RecordField::strength, 403, 8, FieldCoding::kNumber},
      {RecordField::strengthMax, 411, 8, FieldCoding::kNumber},
      {RecordField::dexterity, 419, 8, FieldCoding::kNumber},
      {RecordField::dexterityMax, 427, 8, FieldCoding::kNumber},
      {RecordField::wisdom, 435, 8, FieldCoding::kNumber},
      {RecordField::wisdomMax, 443, 8, FieldCoding::kNumber},
      {RecordField::vitality, 451, 8, FieldCoding::kNumber},
      {RecordField::vitalityMax, 459, 8, FieldCoding::kNumber},
      {RecordField::antiMagic, 467, 8, FieldCoding::kNumber},
      {RecordField::antiMagicMax, 475, 8, FieldCoding::kNumber},
      {RecordField::antiFire, 483, 8, FieldCoding::kNumber},
      {RecordField::antiFireMax, 491, 8, FieldCoding::kNumber},
      {RecordField::tailBits, 499, 546, FieldCoding::kRawBits},
  };
  ASSERT_EQ(kRecordLayout.size(), std::size(rows));
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    SCOPED_TRACE(row);
    const FieldLayout& f = kRecordLayout[row];
    EXPECT_EQ(f.field, rows[row].field);
    EXPECT_EQ(f.bitOffset, rows[row].bitOffset);
    EXPECT_EQ(f.width, rows[row].width);
    EXPECT_EQ(f.coding, rows[row].coding);
  }
}

TEST(CharacterRecord, EachFieldSitsWhereTheLayoutSays) {
  // Every field of a record at bit 13 carries a value of its own.
  std::vector<uint8_t> zeros(200);
  BitImageHandle image = makeBitImage(zeros);
  const int32_t at = 13;
  for (std::size_t k = 0; k < kRecordLayout.size(); ++k)
    putBits(*image, at + kRecordLayout[k].bitOffset, fieldBitsFor(kRecordLayout[k], static_cast<int>(k)));
  seekBits(*image, at, seekFromStart);

  CharacterRecord record;
  EXPECT_EQ(decodeCharacter(*image, record, false, NoteSink{}), 0);
  EXPECT_EQ(image->position, at + kRecordBits);
  // Checked through the members by name, so that a layout row pointing at
  // the wrong member shows.
  EXPECT_EQ(std::string(record.firstName, 7), "ABCDEFG");
  EXPECT_EQ(std::string(record.secondName, 15), "BCDEFGHIJKLMNOP");
  EXPECT_EQ(record.bitsF0[2], '1');
  EXPECT_EQ(record.smallValue1, 1);
  EXPECT_EQ(record.smallValue2, 2);
  EXPECT_EQ(record.bitsF1[5], '1');
  EXPECT_EQ(record.bitsF2[6], '1');
  EXPECT_EQ(std::string(record.bitsF3, 2), "01");
  const int32_t stats[] = {record.health,       record.healthMax,    record.stamina,
                           record.staminaMax,   record.mana,         record.manaMax};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(stats[i], 9 + i) << i;
  EXPECT_EQ(record.bitsF4[14], '1');
  const int32_t attributes[] = {record.strength,     record.strengthMax, record.dexterity,
                                record.dexterityMax, record.wisdom,      record.wisdomMax,
                                record.vitality,     record.vitalityMax, record.antiMagic,
                                record.antiMagicMax, record.antiFire,    record.antiFireMax};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(attributes[i], 16 + i) << i;
  EXPECT_EQ(record.tailBits[27], '1');
  EXPECT_EQ(std::count(record.tailBits, record.tailBits + 546, '1'), 1);
  // The accessors reach the same members.
  EXPECT_EQ(numberField(record, RecordField::wisdomMax), record.wisdomMax);
  EXPECT_EQ(fieldCharacters(record, RecordField::bitsF4), record.bitsF4);
}

TEST(CharacterRecord, ValuesWiderThanTheirFieldKeepTheLowBits) {
  std::vector<uint8_t> ones(140, 0xFF);
  BitImageHandle image = makeBitImage(ones);
  CharacterRecord record;
  decodeCharacter(*image, record, false, NoteSink{});
  record.health = 1024;
  record.strength = 256;
  record.stamina = -1;
  record.mana = 300;
  seekBits(*image, 0, seekFromStart);
  EXPECT_EQ(encodeCharacter(*image, record, NoteSink{}), 0);
  EXPECT_EQ(image->position, kRecordBits);
  EXPECT_EQ(bitsAt(*image, 271, 10), "0000000000");
  EXPECT_EQ(bitsAt(*image, 403, 8), "00000000");
  EXPECT_EQ(bitsAt(*image, 291, 14), "11111111111111");
  EXPECT_EQ(bitsAt(*image, 319, 10), "0010110001");

  seekBits(*image, 0, seekFromStart);
  decodeCharacter(*image, record, false, NoteSink{});
  EXPECT_EQ(record.stamina, 16383);
  EXPECT_EQ(record.health, 0);
}

TEST(CharacterRecord, KeptValuesAreTheLowBitsOfTheField) {
  const struct {
    RecordField field;
    int32_t value;
    int32_t kept;
  } cases[] = {
      {RecordField::health, 1023, 1023},       {RecordField::health, 1024, 0},
      {RecordField::health, -1, 1023},         {RecordField::stamina, 16384 + 7, 7},
      {RecordField::stamina, -1, 16383},       {RecordField::strength, 256, 0},
      {RecordField::strength, 255, 255},       {RecordField::antiFireMax, INT32_MIN, 0},
      {RecordField::smallValue1, 7, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keptValue(c.field, c.value), c.kept)
        << static_cast<int>(c.field) << " " << c.value;
}

TEST(CharacterRecord, RecordCutShortAtAnyFieldBoundaryReadsZerosFromThere) {
  for (std::size_t cut = 0; cut <= kRecordLayout.size(); ++cut) {
    // The image of set bits ends where field `cut` begins (after the whole
    // record for the last row); the record starts a few bits in, so that
    // the image is whole bytes.
    int32_t cutBit = cut < kRecordLayout.size() ? kRecordLayout[cut].bitOffset : kRecordBits;
    SCOPED_TRACE(cutBit);
    int32_t start = 8 + (8 - cutBit % 8) % 8;
    std::vector<uint8_t> ones(static_cast<std::size_t>((start + cutBit) / 8), 0xFF);
    BitImageHandle image = makeBitImage(ones);
    seekBits(*image, start, seekFromStart);
    CapturedNotes err;
    CharacterRecord record;
    EXPECT_EQ(decodeCharacter(*image, record, false, err.sink()), 0);
    std::string expected;
    for (std::size_t f = cut; f < kRecordLayout.size(); ++f) expected += "ERROR: read past end of file\n";
    EXPECT_EQ(err.all, expected);

    // Encoded where there is room, the record holds the bits that were
    // there and clear ones after them.
    std::vector<uint8_t> room(kRecordBits / 8 + 1);
    BitImageHandle whole = makeBitImage(room);
    EXPECT_EQ(encodeCharacter(*whole, record, NoteSink{}), 0);
    EXPECT_EQ(bitsAt(*whole, 0, kRecordBits),
              std::string(static_cast<std::size_t>(cutBit), '1') +
                  std::string(static_cast<std::size_t>(kRecordBits - cutBit), '0'));

    // Encoded back over the short image, it drops what does not fit.
    CapturedNotes writeErr;
    seekBits(*image, start, seekFromStart);
    encodeCharacter(*image, record, writeErr.sink());
    EXPECT_EQ(image->length, start + cutBit);
    EXPECT_EQ(bitsAt(*image, 0, image->length), std::string(static_cast<std::size_t>(image->length), '1'));
    std::string writes;
    for (std::size_t f = cut; f < kRecordLayout.size(); ++f)
      writes += "ERROR: write past end of file (extend unsupported)\n";
    EXPECT_EQ(writeErr.all, writes);
  }
}

}  // namespace
