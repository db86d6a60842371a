// A decoded party member for the tests of the documents and commands, made
// without a saved game: names, 18 stats that count up, and bit groups of a
// pattern that shows where each character came from.
#pragma once

#include <cstring>
#include <string_view>

#include "records/character_record.h"
#include "records/field_table.h"

namespace testing_support {

struct TestRecordShape {
  std::string_view firstName = "MAELIS";  // at most 7 characters
  std::string_view secondName = "GREY";   // at most 15
  int32_t firstStat = 1;                  // stat A; each next letter adds statStep
  int32_t statStep = 1;
  int bitPeriod = 0;   // bit i of every group is '1' when i % bitPeriod == 0; 0: all '0'
  char tailBit = '1';  // every character of tailBits
};

inline CharacterRecord testRecord(const TestRecordShape& shape = {}) {
  CharacterRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.firstName, shape.firstName.data(), shape.firstName.size());
  std::memcpy(record.secondName, shape.secondName.data(), shape.secondName.size());
  for (const FieldNames& group : kBitGroups)
    for (int32_t i = 0; i < fieldLayout(group.field).width; ++i)
      fieldCharacters(record, group.field)[i] =
          shape.bitPeriod && i % shape.bitPeriod == 0 ? '1' : '0';
  std::memset(record.tailBits, shape.tailBit, sizeof record.tailBits);
  for (std::size_t i = 0; i < kStatFields.size(); ++i)
    setNumberField(record, kStatFields[i].field,
                   shape.firstStat + shape.statStep * static_cast<int32_t>(i));
  return record;
}

/// TOVIK QUICKFINGERS with the stats 3, 10, 17, ..., bit groups of period
/// 3, a tail in which every fifth bit is set, and the small numbers 2 and 1:
/// no field looks like its neighbour.
inline CharacterRecord variedRecord() {
  CharacterRecord record = testRecord(
      {.firstName = "TOVIK", .secondName = "QUICKFINGERS", .firstStat = 3, .statStep = 7, .bitPeriod = 3});
  for (std::size_t i = 0; i < sizeof record.tailBits; ++i) record.tailBits[i] = "01"[i % 5 == 0];
  record.smallValue1 = 2;
  record.smallValue2 = 1;
  return record;
}

}  // namespace testing_support
