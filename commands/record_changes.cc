/*
 * Compares a member's fields as loaded and now and appends a text for each difference to the
 * caller's list. Items already in the list stay, so the listers can be called one after another
 * and their order is that of the line.
 */
#include "commands/record_changes.h"

#include <cstring>

#include "commands/stat_table.h"

namespace {

struct NameLabel {
  const char* label;
  RecordField field;
};
// The order of the rows is the order of the items.
constexpr NameLabel kNameLabels[] = {{"first", RecordField::firstName},
                                     {"second", RecordField::secondName}};

// As the screen shows a name: up to its first NUL.
std::string shownName(const CharacterRecord& record, RecordField field) {
  const char* codes = fieldCharacters(record, field);
  // strnlen stops at the field's size, since a name that fills its field has no NUL.
  return std::string(codes, strnlen(codes, fieldLayout(field).memberSize));
}

}  // namespace

void listNameChanges(const CharacterRecord& loaded, const CharacterRecord& now,
                     std::vector<std::string>& changes) {
  for (const NameLabel& name : kNameLabels) {
    if (sameField(loaded, now, name.field)) continue;
    changes.push_back(std::string(name.label) + " \"" + shownName(loaded, name.field) +
                      "\" -> \"" + shownName(now, name.field) + "\"");
  }
}

void listSmallChanges(const CharacterRecord& loaded, const CharacterRecord& now,
                      std::vector<std::string>& changes) {
  for (std::size_t i = 0; i < kSmallNumbers.size(); ++i) {
    int32_t was = numberField(loaded, kSmallNumbers[i]);
    int32_t is = numberField(now, kSmallNumbers[i]);
    if (was == is) continue;
    // Counted from 1 in the text, so index 0 is small1.
    changes.push_back("small" + std::to_string(i + 1) + " " + std::to_string(was) + " -> " +
                      std::to_string(is));
  }
}

void listTailChange(const CharacterRecord& loaded, const CharacterRecord& now,
                    std::vector<std::string>& changes) {
  // One item, however many bits differ.
  if (!sameField(loaded, now, RecordField::tailBits)) changes.push_back("tail changed");
}
