// The stats as the editor works on them, and the raw bit groups, as the
// field table names them. The widths come from the record layout.
#pragma once

#include <cstdint>

#include "records/character_record.h"
#include "records/field_table.h"

/// How many stats the field table names.
constexpr int kStatCount = static_cast<int>(kStatFields.size());

/// The working copy of a character's stats, in the order of their letters.
struct StatTable {
  int32_t values[kStatCount];
};

/// A raw bit group that expert mode shows and BIT sets: a row of the field
/// table, of the kind kBitGroup.
using BitGroup = FieldNames;

/// The letter's index, 0 for A to 17 for R, or -1 for any other character.
int statIndex(char letter);

/// The letter of stat `stat`, 0 to 17.
char statLetter(int stat);

/// The record field behind stat `stat`, 0 to 17.
RecordField statField(int stat);

/// The width in bits of the field that keeps stat `stat` in the saved game.
int32_t statWidth(int stat);

/// The stat that holds the current value of `stat`'s pair: A for A and for
/// B. The pair's maximum is the stat after it.
int currentOfPair(int stat);

StatTable statsOf(const CharacterRecord& record);
void storeStats(const StatTable& stats, CharacterRecord& record);

/// The group a letter names, or null.
const BitGroup* bitGroupOf(char letter);

/// The number of bit characters in a group.
int32_t bitGroupWidth(const BitGroup& group);

/// The group's bit characters inside `record`.
char* bitGroupBits(CharacterRecord& record, const BitGroup& group);
const char* bitGroupBits(const CharacterRecord& record, const BitGroup& group);
