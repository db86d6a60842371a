// The 18 stats as the editor works on them, and the five raw bit groups:
// one table each, naming every stat and group once with the record field it
// stands for. The widths come from the record layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/character_record.h"

constexpr int kStatCount = 18;

/// The working copy of a character's 18 stats, letters A to R.
struct StatTable {
  int32_t values[kStatCount];
};

/// A current value and its maximum, shown on one line of the screen.
struct StatPair {
  char letter;             // of the current value; the maximum's is the next
  std::string_view label;  // as the screen and HELP name the pair
  std::string_view key;    // of the current value in a member document
  RecordField current;
  RecordField maximum;
};
constexpr std::array<StatPair, kStatCount / 2> kStatPairs = {{
    {'A', "Health", "health", RecordField::health, RecordField::healthMax},
    {'C', "Stamina", "stamina", RecordField::stamina, RecordField::staminaMax},
    {'E', "Mana", "mana", RecordField::mana, RecordField::manaMax},
    {'G', "Strength", "strength", RecordField::strength, RecordField::strengthMax},
    {'I', "Dexterity", "dexterity", RecordField::dexterity, RecordField::dexterityMax},
    {'K', "Wisdom", "wisdom", RecordField::wisdom, RecordField::wisdomMax},
    {'M', "Vitality", "vitality", RecordField::vitality, RecordField::vitalityMax},
    {'O', "Anti-Magic", "anti_magic", RecordField::antiMagic, RecordField::antiMagicMax},
    {'Q', "Anti-Fire", "anti_fire", RecordField::antiFire, RecordField::antiFireMax},
}};

/// What a pair's key gets for the maximum: "health" and "health_max".
constexpr std::string_view kMaximumKeySuffix = "_max";

/// A raw bit group that expert mode shows and BIT sets.
struct BitGroup {
  char letter;             // S to W
  std::string_view label;  // F0 to F4
  RecordField field;
};
constexpr std::array<BitGroup, 5> kBitGroups = {{
    {'S', "F0", RecordField::bitsF0},
    {'T', "F1", RecordField::bitsF1},
    {'U', "F2", RecordField::bitsF2},
    {'V', "F3", RecordField::bitsF3},
    {'W', "F4", RecordField::bitsF4},
}};

/// The two 2-bit numbers that no command sets, first and second; only an
/// import changes them.
constexpr std::array<RecordField, 2> kSmallNumbers = {RecordField::smallValue1,
                                                      RecordField::smallValue2};

/// The letter's index, 0 for A to 17 for R, or -1 for any other character.
int statIndex(char letter);

/// The letter of stat `stat`, 0 to 17.
char statLetter(int stat);

/// The record field behind stat `stat`, 0 to 17.
RecordField statField(int stat);

/// The width in bits of the field that keeps stat `stat` in the saved game.
int32_t statWidth(int stat);

/// The key of stat `stat` in a member document: "health", "health_max", ...
std::string statKey(int stat);
StatTable statsOf(const CharacterRecord& record);
void storeStats(const StatTable& stats, CharacterRecord& record);

/// The group a letter names, or null.
const BitGroup* bitGroupOf(char letter);

/// The number of bit characters in a group.
int32_t bitGroupWidth(const BitGroup& group);

/// The group's bit characters inside `record`.
char* bitGroupBits(CharacterRecord& record, const BitGroup& group);
const char* bitGroupBits(const CharacterRecord& record, const BitGroup& group);
