/*
 * Translates between stat letters, stat numbers and record fields by way of kStatPairs and
 * kBitGroups. statField is the centre: widths and both copy loops go through it, so statsOf and
 * storeStats agree on which field each number means. The letter order that this arithmetic needs
 * is checked at compile time.
 */
#include "commands/stat_table.h"

namespace {

// The pairs run A/B, C/D, ... Q/R and the groups S to W, in table order.
constexpr bool statTableIsConsistent() {
  // Pair 3, for example, must have the letter G.
  for (std::size_t pair = 0; pair < kStatPairs.size(); ++pair)
    if (kStatPairs[pair].letter != static_cast<char>('A' + 2 * pair)) return false;
  for (std::size_t group = 0; group < kBitGroups.size(); ++group)
    if (kBitGroups[group].letter != static_cast<char>('S' + group)) return false;
  return true;
}
static_assert(statTableIsConsistent());

}  // namespace

int statIndex(char letter) { return letter >= 'A' && letter <= 'R' ? letter - 'A' : -1; }

char statLetter(int stat) { return static_cast<char>('A' + stat); }

RecordField statField(int stat) {
  // Stat 7 gives pair 3, Strength, and its odd number picks the maximum. There is no range check,
  // so rule out statIndex's -1 before calling.
  const StatPair& pair = kStatPairs[static_cast<std::size_t>(stat / 2)];
  return stat % 2 == 0 ? pair.current : pair.maximum;
}

int32_t statWidth(int stat) { return fieldLayout(statField(stat)).width; }

std::string statKey(int stat) {
  const StatPair& pair = kStatPairs[static_cast<std::size_t>(stat / 2)];
  std::string key(pair.key);
  if (stat % 2 == 1) key += kMaximumKeySuffix;
  return key;
}
StatTable statsOf(const CharacterRecord& record) {
  StatTable stats;
  for (int i = 0; i < kStatCount; ++i) stats.values[i] = numberField(record, statField(i));
  return stats;
}

void storeStats(const StatTable& stats, CharacterRecord& record) {
  for (int i = 0; i < kStatCount; ++i) setNumberField(record, statField(i), stats.values[i]);
}

const BitGroup* bitGroupOf(char letter) {
  // Only capitals match; the pointer returned is into the constant table, so nobody frees it.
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
