// The one list of a record's fields, in the order of the bit stream. From it
// come the members of CharacterRecord, the RecordField enum and the record
// layout (records/character_record.h), and the names by which the user meets
// each field (records/field_table.h). A new field is one line here, in its
// place in the stream; the screen, HELP, the documents and CHANGES take the
// stats and bit groups from the field table, in the order of their letters.
//
// Each line is FIELD(member, width, coding, kind, letter, label, shortLabel,
// key, changeLabel):
//   member  its name in CharacterRecord and in RecordField;
//   width   in bits; a field begins where the one before it ends, and the
//           widths add up to kRecordBits;
//   coding  a FieldCoding: kText, 7-bit codes that CharacterRecord keeps as
//           characters, NUL-padded, no terminator; kRawBits, bit characters
//           kept as they are; kNumber and kNumberLowByteFirst, a number in an
//           int32_t (see records/codecs.h);
//   the rest  the field's FieldKind and names, as FieldNames has them.
#pragma once

// clang-format off
#define TAVRIN_RECORD_FIELDS(FIELD)                                                                                  \
  FIELD(firstName,    49,  kText,               kName,        0,   "",           "",    "first_name",     "first")   \
  FIELD(secondName,   105, kText,               kName,        0,   "",           "",    "second_name",    "second")  \
  FIELD(bitsF0,       28,  kRawBits,            kBitGroup,    'S', "F0",         "",    "S",              "")        \
  FIELD(smallValue1,  2,   kNumber,             kSmallNumber, 0,   "",           "",    "",               "small1")  \
  FIELD(smallValue2,  2,   kNumber,             kSmallNumber, 0,   "",           "",    "",               "small2")  \
  FIELD(bitsF1,       22,  kRawBits,            kBitGroup,    'T', "F1",         "",    "T",              "")        \
  FIELD(bitsF2,       61,  kRawBits,            kBitGroup,    'U', "F2",         "",    "U",              "")        \
  FIELD(bitsF3,       2,   kRawBits,            kBitGroup,    'V', "F3",         "",    "V",              "")        \
  FIELD(health,       10,  kNumberLowByteFirst, kStat,        'A', "Health",     "H",   "health",         "")        \
  FIELD(healthMax,    10,  kNumberLowByteFirst, kStat,        'B', "",           "",    "health_max",     "")        \
  FIELD(stamina,      14,  kNumberLowByteFirst, kStat,        'C', "Stamina",    "S",   "stamina",        "")        \
  FIELD(staminaMax,   14,  kNumberLowByteFirst, kStat,        'D', "",           "",    "stamina_max",    "")        \
  FIELD(mana,         10,  kNumberLowByteFirst, kStat,        'E', "Mana",       "M",   "mana",           "")        \
  FIELD(manaMax,      10,  kNumberLowByteFirst, kStat,        'F', "",           "",    "mana_max",       "")        \
  FIELD(bitsF4,       64,  kRawBits,            kBitGroup,    'W', "F4",         "",    "W",              "")        \
  FIELD(strength,     8,   kNumber,             kStat,        'G', "Strength",   "Str", "strength",       "")        \
  FIELD(strengthMax,  8,   kNumber,             kStat,        'H', "",           "",    "strength_max",   "")        \
  FIELD(dexterity,    8,   kNumber,             kStat,        'I', "Dexterity",  "Dex", "dexterity",      "")        \
  FIELD(dexterityMax, 8,   kNumber,             kStat,        'J', "",           "",    "dexterity_max",  "")        \
  FIELD(wisdom,       8,   kNumber,             kStat,        'K', "Wisdom",     "Wis", "wisdom",         "")        \
  FIELD(wisdomMax,    8,   kNumber,             kStat,        'L', "",           "",    "wisdom_max",     "")        \
  FIELD(vitality,     8,   kNumber,             kStat,        'M', "Vitality",   "Vit", "vitality",       "")        \
  FIELD(vitalityMax,  8,   kNumber,             kStat,        'N', "",           "",    "vitality_max",   "")        \
  FIELD(antiMagic,    8,   kNumber,             kStat,        'O', "Anti-Magic", "AM",  "anti_magic",     "")        \
  FIELD(antiMagicMax, 8,   kNumber,             kStat,        'P', "",           "",    "anti_magic_max", "")        \
  FIELD(antiFire,     8,   kNumber,             kStat,        'Q', "Anti-Fire",  "AF",  "anti_fire",      "")        \
  FIELD(antiFireMax,  8,   kNumber,             kStat,        'R', "",           "",    "anti_fire_max",  "")        \
  FIELD(tailBits,     546, kRawBits,            kTail,        0,   "",           "",    "tail",           "tail")
// clang-format on
