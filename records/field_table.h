// The names by which the user meets each field of a record: the letter that
// a command gives it, the labels of the screen and of HELP, its key in a
// member document and its label in CHANGES. One table, one row a field,
// made from the record's list of fields (records/record_fields.h) and put in
// the order in which the screen, HELP, the documents and CHANGES list the
// fields: the two names, the stats A to R (each current value before its
// maximum), the bit groups S to W, the two small numbers and the tail. Where
// a field lies in the bit stream is the record layout's business.
#pragma once

#include <algorithm>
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

/// The rows of the record's list, kind by kind in the order of FieldKind,
/// each kind's fields in stream order.
constexpr std::array<FieldNames, kRecordFieldCount> namesByKind() {
#define TAVRIN_NAMES(member, width, coding, kind, letter, label, shortLabel, key, changeLabel) \
  FieldNames{RecordField::member, FieldKind::kind, letter, label, shortLabel, key, changeLabel},
  std::array<FieldNames, kRecordFieldCount> rows = {{TAVRIN_RECORD_FIELDS(TAVRIN_NAMES)}};
#undef TAVRIN_NAMES
  std::sort(rows.begin(), rows.end(), [](const FieldNames& a, const FieldNames& b) {
    return a.kind != b.kind ? a.kind < b.kind : a.field < b.field;
  });
  return rows;
}

inline constexpr std::array<FieldNames, kRecordFieldCount> kFieldTable = namesByKind();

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
