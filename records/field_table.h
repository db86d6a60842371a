// The names by which the user meets each field of a record: the letter that
// a command gives it, the labels of the screen and of HELP, its key in a
// member document and its label in CHANGES. One table, one row a field, in
// the order in which the screen, HELP, the documents and CHANGES list the
// fields: the two names, the 18 stats A to R (each current value before its
// maximum), the bit groups S to W, the two small numbers and the tail. Where
// a field lies in the bit stream is the record layout's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "records/character_record.h"

/// What a field is to the user; the rows of one kind follow one another.
enum class FieldKind : uint8_t { kName, kStat, kBitGroup, kSmallNumber, kTail };

/// One field and its names; an empty name is one the field does not have.
struct FieldNames {
  RecordField field;
  FieldKind kind;
  char letter;                   // A to R for a stat, S to W for a bit group; else 0
  std::string_view label;        // the screen's and HELP's: a stat pair's ("Health") on its
                                 // current value, a bit group's ("F0")
  std::string_view shortLabel;   // the script screen's, as label: "H", "Str"
  std::string_view key;          // in a member document; a small number has its place instead
  std::string_view changeLabel;  // in CHANGES, for a field without a letter: "first", "small1"
};

inline constexpr std::array<FieldNames, kRecordFieldCount> kFieldTable = {{
    {RecordField::firstName, FieldKind::kName, 0, "", "", "first_name", "first"},
    {RecordField::secondName, FieldKind::kName, 0, "", "", "second_name", "second"},
    {RecordField::health, FieldKind::kStat, 'A', "Health", "H", "health", ""},
    {RecordField::healthMax, FieldKind::kStat, 'B', "", "", "health_max", ""},
    {RecordField::stamina, FieldKind::kStat, 'C', "Stamina", "S", "stamina", ""},
    {RecordField::staminaMax, FieldKind::kStat, 'D', "", "", "stamina_max", ""},
    {RecordField::mana, FieldKind::kStat, 'E', "Mana", "M", "mana", ""},
    {RecordField::manaMax, FieldKind::kStat, 'F', "", "", "mana_max", ""},
    {RecordField::strength, FieldKind::kStat, 'G', "Strength", "Str", "strength", ""},
    {RecordField::strengthMax, FieldKind::kStat, 'H', "", "", "strength_max", ""},
    {RecordField::dexterity, FieldKind::kStat, 'I', "Dexterity", "Dex", "dexterity", ""},
    {RecordField::dexterityMax, FieldKind::kStat, 'J', "", "", "dexterity_max", ""},
    {RecordField::wisdom, FieldKind::kStat, 'K', "Wisdom", "Wis", "wisdom", ""},
    {RecordField::wisdomMax, FieldKind::kStat, 'L', "", "", "wisdom_max", ""},
    {RecordField::vitality, FieldKind::kStat, 'M', "Vitality", "Vit", "vitality", ""},
    {RecordField::vitalityMax, FieldKind::kStat, 'N', "", "", "vitality_max", ""},
    {RecordField::antiMagic, FieldKind::kStat, 'O', "Anti-Magic", "AM", "anti_magic", ""},
    {RecordField::antiMagicMax, FieldKind::kStat, 'P', "", "", "anti_magic_max", ""},
    {RecordField::antiFire, FieldKind::kStat, 'Q', "Anti-Fire", "AF", "anti_fire", ""},
    {RecordField::antiFireMax, FieldKind::kStat, 'R', "", "", "anti_fire_max", ""},
    {RecordField::bitsF0, FieldKind::kBitGroup, 'S', "F0", "", "S", ""},
    {RecordField::bitsF1, FieldKind::kBitGroup, 'T', "F1", "", "T", ""},
    {RecordField::bitsF2, FieldKind::kBitGroup, 'U', "F2", "", "U", ""},
    {RecordField::bitsF3, FieldKind::kBitGroup, 'V', "F3", "", "V", ""},
    {RecordField::bitsF4, FieldKind::kBitGroup, 'W', "F4", "", "W", ""},
    {RecordField::smallValue1, FieldKind::kSmallNumber, 0, "", "", "", "small1"},
    {RecordField::smallValue2, FieldKind::kSmallNumber, 0, "", "", "", "small2"},
    {RecordField::tailBits, FieldKind::kTail, 0, "", "", "tail", "tail"},
}};

/// The rows of one kind, in table order.
constexpr std::span<const FieldNames> fieldsOfKind(FieldKind kind) {
  std::size_t first = 0;
  while (first < kFieldTable.size() && kFieldTable[first].kind != kind) ++first;
  std::size_t end = first;
  while (end < kFieldTable.size() && kFieldTable[end].kind == kind) ++end;
  return std::span<const FieldNames>(kFieldTable).subspan(first, end - first);
}

inline constexpr std::span<const FieldNames> kNameFields = fieldsOfKind(FieldKind::kName);
/// A to R; a pair's current value, with the pair's labels, before its maximum.
inline constexpr std::span<const FieldNames> kStatFields = fieldsOfKind(FieldKind::kStat);
inline constexpr std::span<const FieldNames> kBitGroups = fieldsOfKind(FieldKind::kBitGroup);
inline constexpr std::span<const FieldNames> kSmallNumbers = fieldsOfKind(FieldKind::kSmallNumber);
inline constexpr const FieldNames& kTailField = fieldsOfKind(FieldKind::kTail)[0];
