// The screen of one character: the status line, the names, the 18 stats in
// pairs of current and maximum, and in expert mode the raw bit groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "records/character_record.h"

constexpr int kStatCount = 18;

/// The working copy of a character's 18 stats, letters A to R.
struct StatTable {
  int32_t values[kStatCount];
};

/// The record field behind each stat letter, A first.
extern const std::array<int32_t CharacterRecord::*, kStatCount> kStatFields;

/// A raw bit group that expert mode shows and BIT sets.
struct BitGroupField {
  char letter;        // S to W
  const char* label;  // F0 to F4
  std::size_t memberOffset;
  int32_t width;  // in bit characters
};
extern const std::array<BitGroupField, 5> kBitGroups;

/// The group's bit characters inside `record`.
char* bitGroupBits(CharacterRecord& record, const BitGroupField& group);
const char* bitGroupBits(const CharacterRecord& record, const BitGroupField& group);

/// The letter's index, 0 for A to 17 for R, or -1 for any other character.
int statIndex(char letter);

StatTable statsOf(const CharacterRecord& record);
void storeStats(const StatTable& stats, CharacterRecord& record);

/// Prints a summary of the command language, the stat letters with their
/// fields' widths and largest values, and the bit groups.
void drawHelp(std::FILE* out);

/// Prints the screen on `out`: the full form while commands come from the
/// keyboard (with the bit groups in expert mode), the short one for a script.
void drawCharacterScreen(std::FILE* out, const CharacterRecord& record, const StatTable& stats,
                         const std::string& statusLine, bool fromKeyboard, bool expertMode);
