/*
 * Prints one character's screen to a stream and keeps nothing between calls. The status line and
 * names pass through shownText first. Then drawCharacterScreen either prints the short stat block
 * and returns, or lists the pairs of kStatPairs and, in expert mode, the bit groups.
 */
#include "commands/screen.h"

#include <cstring>
#include <string_view>

#include "bitimage/shown_text.h"

namespace {

// The pair's label and its colon, padded so that the values line up.
constexpr int kLabelColumns = 12;

// A name ends at its length or at its first NUL; a terminator is no part
// of the record. Its 7-bit codes may hold control characters.
std::string nameText(std::FILE* out, const char* name, std::size_t characters) {
  // strnlen stops at the field's end, so a name that fills it without a NUL is not read past.
  return shownText(std::string_view(name, strnlen(name, characters)), out);
}

void drawFullStats(std::FILE* out, const StatTable& s) {
  for (const StatPair& pair : kStatPairs) {
    int current = statIndex(pair.letter);
    std::string label = std::string(pair.label) + ":";
    // Pair C reads values[2] and values[3] and starts its line with "C/D>".
    std::fprintf(out, "%c/%c>\t%-*s%3d/%3d\n", pair.letter, pair.letter + 1, kLabelColumns,
                 label.c_str(), s.values[current], s.values[current + 1]);
  }
}

void drawBitGroups(std::FILE* out, const CharacterRecord& record) {
  const char* separator = "";
  for (const BitGroup& group : kBitGroups) {
    std::fprintf(out, "%s%c>\t%.*s: ", separator, group.letter,
                 static_cast<int>(group.label.size()), group.label.data());
    // Written by count, because the length comes from the record layout, not from a terminator.
    std::fwrite(bitGroupBits(record, group), 1, static_cast<std::size_t>(bitGroupWidth(group)), out);
    separator = "\n";
  }
  std::fputc('\n', out);
}

// The indexes and labels are written out here, so a new order in kStatPairs must be repeated by
// hand.
void drawShortStats(std::FILE* out, const StatTable& s) {
  const int32_t* v = s.values;
  std::fprintf(out, "  H:%3d/%3d   S:%3d/%3d   M:%3d/%3d\n", v[0], v[1], v[2], v[3], v[4], v[5]);
  std::fprintf(out, "Str:%3d/%3d Dex:%3d/%3d Wis:%3d/%3d\n", v[6], v[7], v[8], v[9], v[10], v[11]);
  std::fprintf(out, "Vit:%3d/%3d  AM:%3d/%3d  AF:%3d/%3d\n", v[12], v[13], v[14], v[15], v[16],
               v[17]);
}

}  // namespace

void drawCharacterScreen(std::FILE* out, const CharacterRecord& record, const StatTable& stats,
                         const std::string& statusLine, bool fromKeyboard, bool expertMode,
                         int32_t slot) {
  std::fprintf(out, "%s\n", shownText(statusLine, out).c_str());
  std::fprintf(out, "\t%s %-24s", nameText(out, record.firstName, kFirstNameCharacters).c_str(),
               nameText(out, record.secondName, kSecondNameCharacters).c_str());
  if (isTerminal(out)) std::fprintf(out, "  (slot %d)", slot);
  std::fputc('\n', out);
  // The short form returns before expertMode is looked at.
  if (!fromKeyboard) {
    drawShortStats(out, stats);
    return;
  }
  drawFullStats(out, stats);
  if (expertMode) drawBitGroups(out, record);
}
