#include "commands/screen.h"

#include <cstring>
#include <string_view>

const std::array<int32_t CharacterRecord::*, kStatCount> kStatFields = {
    &CharacterRecord::health,       &CharacterRecord::healthMax,
    &CharacterRecord::stamina,      &CharacterRecord::staminaMax,
    &CharacterRecord::mana,         &CharacterRecord::manaMax,
    &CharacterRecord::strength,     &CharacterRecord::strengthMax,
    &CharacterRecord::dexterity,    &CharacterRecord::dexterityMax,
    &CharacterRecord::wisdom,       &CharacterRecord::wisdomMax,
    &CharacterRecord::vitality,     &CharacterRecord::vitalityMax,
    &CharacterRecord::antiMagic,    &CharacterRecord::antiMagicMax,
    &CharacterRecord::antiFire,     &CharacterRecord::antiFireMax,
};

#define TAVRIN_GROUP(letter, label, member) \
  BitGroupField { letter, label, offsetof(CharacterRecord, member), sizeof(CharacterRecord::member) }
const std::array<BitGroupField, 5> kBitGroups = {
    TAVRIN_GROUP('S', "F0", bitsF0), TAVRIN_GROUP('T', "F1", bitsF1),
    TAVRIN_GROUP('U', "F2", bitsF2), TAVRIN_GROUP('V', "F3", bitsF3),
    TAVRIN_GROUP('W', "F4", bitsF4),
};
#undef TAVRIN_GROUP

namespace {

// The labels of the nine stat pairs, padded so that the values line up.
constexpr const char* kPairLabels[kStatCount / 2] = {
    "Health:     ", "Stamina:    ", "Mana:       ", "Strength:   ", "Dexterity:  ",
    "Wisdom:     ", "Vitality:   ", "Anti-Magic: ", "Anti-Fire:  ",
};

std::string nameText(const char* name, std::size_t characters) {
  return std::string(name, strnlen(name, characters));
}

void drawFullStats(std::FILE* out, const StatTable& s) {
  for (int pair = 0; pair < kStatCount / 2; ++pair) {
    char current = static_cast<char>('A' + 2 * pair);
    std::fprintf(out, "%c/%c>\t%s%3d/%3d\n", current, current + 1, kPairLabels[pair],
                 s.values[2 * pair], s.values[2 * pair + 1]);
  }
}

void drawBitGroups(std::FILE* out, const CharacterRecord& record) {
  const char* separator = "";
  for (const BitGroupField& group : kBitGroups) {
    std::fprintf(out, "%s%c>\t%s: ", separator, group.letter, group.label);
    std::fwrite(bitGroupBits(record, group), 1, static_cast<std::size_t>(group.width), out);
    separator = "\n";
  }
  std::fputc('\n', out);
}

void drawShortStats(std::FILE* out, const StatTable& s) {
  const int32_t* v = s.values;
  std::fprintf(out, "  H:%3d/%3d   S:%3d/%3d   M:%3d/%3d\n", v[0], v[1], v[2], v[3], v[4], v[5]);
  std::fprintf(out, "Str:%3d/%3d Dex:%3d/%3d Wis:%3d/%3d\n", v[6], v[7], v[8], v[9], v[10], v[11]);
  std::fprintf(out, "Vit:%3d/%3d  AM:%3d/%3d  AF:%3d/%3d\n", v[12], v[13], v[14], v[15], v[16],
               v[17]);
}

// The width in the saved game of the field behind a stat letter.
int32_t statWidth(int stat) {
  static const CharacterRecord probe{};
  auto offset = static_cast<std::size_t>(reinterpret_cast<const char*>(&(probe.*kStatFields[stat])) -
                                         reinterpret_cast<const char*>(&probe));
  for (const FieldLayout& field : kRecordLayout)
    if (field.memberOffset == offset) return field.width;
  return 0;
}

std::string_view pairName(int pair) {
  std::string_view label = kPairLabels[pair];
  return label.substr(0, label.find(':'));
}

}  // namespace

void drawHelp(std::FILE* out) {
  std::fputs(
      "\nCommands, in either case:\n"
      "  QUIT            write the party back; the old file stays as the backup\n"
      "  ABORT           end without writing anything\n"
      "  NEXT, PREV      show the next or the previous party member\n"
      "  SWAP n          swap the member shown with slot n (0 to 3)\n"
      "  EXPERT ON|OFF   show or hide the raw bit groups S to W\n"
      "  BIT Gi v        set bit i of group G to v (0 or 1), as in BIT S5 1\n"
      "  X=expression    set stat X to numbers and stat letters joined by + and -,\n"
      "                  as in A=B (health to its maximum) or G=G+5\n"
      "  HELP            show this text\n"
      "\nStats (current, maximum)   bits   largest value kept\n",
      out);
  for (int pair = 0; pair < kStatCount / 2; ++pair) {
    int32_t width = statWidth(2 * pair);
    std::fprintf(out, "  %c/%c  %-20.*s %4d   %u\n", 'A' + 2 * pair, 'A' + 2 * pair + 1,
                 static_cast<int>(pairName(pair).size()), pairName(pair).data(), width,
                 (1u << width) - 1);
  }
  std::fputs("\nBit groups                  bits\n", out);
  for (const BitGroupField& group : kBitGroups)
    std::fprintf(out, "  %c    %-20s %4d\n", group.letter, group.label, group.width);
}

char* bitGroupBits(CharacterRecord& record, const BitGroupField& group) {
  return reinterpret_cast<char*>(&record) + group.memberOffset;
}

const char* bitGroupBits(const CharacterRecord& record, const BitGroupField& group) {
  return reinterpret_cast<const char*>(&record) + group.memberOffset;
}

int statIndex(char letter) { return letter >= 'A' && letter <= 'R' ? letter - 'A' : -1; }

StatTable statsOf(const CharacterRecord& record) {
  StatTable stats;
  for (int i = 0; i < kStatCount; ++i) stats.values[i] = record.*kStatFields[i];
  return stats;
}

void storeStats(const StatTable& stats, CharacterRecord& record) {
  for (int i = 0; i < kStatCount; ++i) record.*kStatFields[i] = stats.values[i];
}

void drawCharacterScreen(std::FILE* out, const CharacterRecord& record, const StatTable& stats,
                         const std::string& statusLine, bool fromKeyboard, bool expertMode) {
  std::fprintf(out, "%s\n", statusLine.c_str());
  std::fprintf(out, "\t%s %-24s\n", nameText(record.firstName, kFirstNameCharacters).c_str(),
               nameText(record.secondName, kSecondNameCharacters).c_str());
  if (!fromKeyboard) {
    drawShortStats(out, stats);
    return;
  }
  drawFullStats(out, stats);
  if (expertMode) drawBitGroups(out, record);
}
