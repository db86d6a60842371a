#include "commands/party_changes.h"

#include <cstdio>

#include "bitimage/shown_text.h"
#include "commands/record_changes.h"

namespace {

// Appends one item for each difference of one kind between a member as it
// was loaded and as it is now.
using ChangeLister = void (*)(const CharacterRecord& loaded, const CharacterRecord& now,
                              std::vector<std::string>& changes);

// "A 41 -> 88", in letter order.
void listStatChanges(const CharacterRecord& loaded, const CharacterRecord& now,
                     std::vector<std::string>& changes) {
  StatTable was = statsOf(loaded);
  StatTable is = statsOf(now);
  for (int stat = 0; stat < kStatCount; ++stat) {
    if (was.values[stat] == is.values[stat]) continue;
    char item[48];
    std::snprintf(item, sizeof item, "%c %d -> %d", statLetter(stat), was.values[stat],
                  is.values[stat]);
    changes.push_back(item);
  }
}

// The most bits of one group that are listed one by one; more are counted.
constexpr int kBitsListedSingly = 4;

// "S5 0 -> 1", in group order and index order; "S: 12 bits changed" for a
// group with more changes than kBitsListedSingly, as an import makes them.
void listBitChanges(const CharacterRecord& loaded, const CharacterRecord& now,
                    std::vector<std::string>& changes) {
  for (const BitGroup& group : kBitGroups) {
    const char* was = bitGroupBits(loaded, group);
    const char* is = bitGroupBits(now, group);
    std::vector<std::string> items;
    for (int32_t i = 0; i < bitGroupWidth(group); ++i) {
      if (was[i] == is[i]) continue;
      char item[32];
      std::snprintf(item, sizeof item, "%c%d %c -> %c", group.letter, i, was[i], is[i]);
      items.push_back(item);
    }
    if (items.size() > kBitsListedSingly) {
      char item[32];
      std::snprintf(item, sizeof item, "%c: %d bits changed", group.letter,
                    static_cast<int>(items.size()));
      items.assign(1, item);
    }
    changes.insert(changes.end(), items.begin(), items.end());
  }
}

// In the order a line lists them.
constexpr ChangeLister kChangeListers[] = {listNameChanges, listStatChanges, listBitChanges,
                                           listSmallChanges, listTailChange};

}  // namespace

std::vector<std::string> partyChanges(const PartyEdit& edit, const StatTable& shownStats) {
  std::vector<std::string> lines;
  for (int32_t slot = 0; slot < kPartySize; ++slot) {
    CharacterRecord now = edit.party.slots[slot];
    if (slot == edit.currentSlot) storeStats(shownStats, now);
    int32_t loadedSlot = edit.loadedSlot[slot];
    std::vector<std::string> changes;
    for (ChangeLister list : kChangeListers) list(edit.loadedParty.slots[loadedSlot], now, changes);
    bool moved = loadedSlot != slot;
    if (changes.empty() && !moved) continue;
    std::string line = "slot " + std::to_string(slot);
    if (moved) line += " (was slot " + std::to_string(loadedSlot) + ")";
    line += ": ";
    if (changes.empty()) line += "moved";
    for (std::size_t i = 0; i < changes.size(); ++i) line += (i ? ", " : "") + changes[i];
    lines.push_back(line);
  }
  return lines;
}

void printPartyChanges(std::FILE* out, const PartyEdit& edit, const StatTable& shownStats) {
  std::vector<std::string> lines = partyChanges(edit, shownStats);
  if (lines.empty()) std::fputs("No changes\n", out);
  for (const std::string& line : lines) std::fprintf(out, "%s\n", shownText(line, out).c_str());
}
