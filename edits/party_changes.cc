#include "edits/party_changes.h"

#include <cstdio>

#include "text/shown_text.h"

namespace {

// The name of a field in CHANGES: its letter, or its label where it has none.
std::string changeName(const FieldNames& field) {
  return field.letter ? std::string(1, field.letter) : std::string(field.changeLabel);
}

void listNameChange(const FieldNames& field, const CharacterRecord& loaded,
                    const CharacterRecord& now, std::vector<std::string>& changes) {
  changes.push_back(changeName(field) + " \"" + nameText(loaded, field.field) + "\" -> \"" +
                    nameText(now, field.field) + "\"");
}

// A value that does not fit its field is listed with what the file will
// hold, which may be the value loaded.
void listNumberChange(const FieldNames& field, const CharacterRecord& loaded,
                      const CharacterRecord& now, std::vector<std::string>& changes) {
  int32_t value = numberField(now, field.field);
  std::string change = changeName(field) + " " +
                       std::to_string(numberField(loaded, field.field)) + " -> " +
                       std::to_string(value);
  if (int32_t saved = keptValue(field.field, value); saved != value)
    change += " (saved as " + std::to_string(saved) + ")";
  changes.push_back(change);
}

// The most bits of one group that are listed one by one; more are counted.
constexpr std::size_t kBitsListedSingly = 4;

void listBitChanges(const FieldNames& group, const CharacterRecord& loaded,
                    const CharacterRecord& now, std::vector<std::string>& changes) {
  const char* was = fieldCharacters(loaded, group.field);
  const char* is = fieldCharacters(now, group.field);
  std::vector<std::string> items;
  for (int32_t i = 0; i < fieldLayout(group.field).width; ++i) {
    if (was[i] == is[i]) continue;
    items.push_back(changeName(group) + std::to_string(i) + " " + was[i] + " -> " + is[i]);
  }
  if (items.size() > kBitsListedSingly)
    items.assign(1, changeName(group) + ": " + std::to_string(items.size()) + " bits changed");
  changes.insert(changes.end(), items.begin(), items.end());
}

// "slot n (was slot m): " and the changes, joined by ", ", or "moved"
// when there are none; the part in brackets only for a member that moved.
std::string slotLine(int32_t slot, int32_t loadedSlot, const std::vector<std::string>& changes) {
  std::string line = "slot " + std::to_string(slot);
  if (loadedSlot != slot) line += " (was slot " + std::to_string(loadedSlot) + ")";
  line += ": ";
  if (changes.empty()) line += "moved";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i ? ", " : "") + changes[i];
  return line;
}

}  // namespace

void listFieldChange(const FieldNames& field, const CharacterRecord& loaded,
                     const CharacterRecord& now, std::vector<std::string>& changes) {
  if (sameField(loaded, now, field.field)) return;
  switch (field.kind) {
    case FieldKind::kName: listNameChange(field, loaded, now, changes); break;
    case FieldKind::kStat:
    case FieldKind::kSmallNumber: listNumberChange(field, loaded, now, changes); break;
    case FieldKind::kBitGroup: listBitChanges(field, loaded, now, changes); break;
    case FieldKind::kTail: changes.push_back(changeName(field) + " changed"); break;
  }
}

std::vector<std::string> memberChanges(const CharacterRecord& loaded, const CharacterRecord& now) {
  std::vector<std::string> changes;
  for (const FieldNames& field : kFieldTable) listFieldChange(field, loaded, now, changes);
  return changes;
}

std::vector<std::string> partyChanges(const PartyEdit& edit, const StatTable& shownStats) {
  std::vector<std::string> lines;
  for (int32_t slot = 0; slot < kPartySize; ++slot) {
    CharacterRecord now = edit.party.slots[slot];
    if (slot == edit.currentSlot) storeStats(shownStats, now);
    int32_t loadedSlot = edit.loadedSlot[slot];
    std::vector<std::string> changes = memberChanges(edit.loadedParty.slots[loadedSlot], now);
    if (changes.empty() && loadedSlot == slot) continue;
    lines.push_back(slotLine(slot, loadedSlot, changes));
  }
  return lines;
}

std::vector<std::string> partyDifferences(const Party& from, const Party& to) {
  std::vector<std::string> lines;
  for (int32_t slot = 0; slot < kPartySize; ++slot) {
    std::vector<std::string> changes = memberChanges(from.slots[slot], to.slots[slot]);
    if (!changes.empty()) lines.push_back(slotLine(slot, slot, changes));
  }
  return lines;
}

void printChangeLines(std::FILE* out, const std::vector<std::string>& lines) {
  if (lines.empty()) std::fputs("No changes\n", out);
  for (const std::string& line : lines) std::fprintf(out, "%s\n", shownText(line, out).c_str());
}

void printPartyChanges(std::FILE* out, const PartyEdit& edit, const StatTable& shownStats) {
  printChangeLines(out, partyChanges(edit, shownStats));
}
