#include "edits/stat_table.h"

// The field table names the stats A to R in letter order.
int statIndex(char letter) { return letter >= 'A' && letter < 'A' + kStatCount ? letter - 'A' : -1; }

// Unchecked: a -1 from statIndex must be caught before it gets here.
char statLetter(int stat) { return kStatFields[static_cast<std::size_t>(stat)].letter; }

RecordField statField(int stat) { return kStatFields[static_cast<std::size_t>(stat)].field; }

int32_t statWidth(int stat) { return fieldLayout(statField(stat)).width; }

// The stats come in pairs, each current value (the one with the pair's
// label) right before its maximum.
constexpr bool statsPaired() {
  for (std::size_t stat = 0; stat < kStatFields.size(); ++stat)
    if (kStatFields[stat].label.empty() != (stat % 2 == 1)) return false;
  return true;
}
static_assert(statsPaired());

int currentOfPair(int stat) { return stat - stat % 2; }

StatTable statsOf(const CharacterRecord& record) {
  StatTable stats;
  for (int i = 0; i < kStatCount; ++i) stats.values[i] = numberField(record, statField(i));
  return stats;
}

void storeStats(const StatTable& stats, CharacterRecord& record) {
  for (int i = 0; i < kStatCount; ++i) setNumberField(record, statField(i), stats.values[i]);
}

const BitGroup* bitGroupOf(char letter) {
  // The result points into kBitGroups itself.
  for (const BitGroup& group : kBitGroups)
    if (group.letter == letter) return &group;
  return nullptr;
}

int32_t bitGroupWidth(const BitGroup& group) { return fieldLayout(group.field).width; }

char* bitGroupBits(CharacterRecord& record, const BitGroup& group) {
  return fieldCharacters(record, group.field);
}

const char* bitGroupBits(const CharacterRecord& record, const BitGroup& group) {
  return fieldCharacters(record, group.field);
}
