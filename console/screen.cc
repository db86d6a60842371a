#include "console/screen.h"

#include <string_view>

#include "records/field_table.h"
#include "text/shown_text.h"

namespace {

// The pair's label and its colon, padded so that the values line up.
constexpr int kLabelColumns = 12;

// The short form for a script: its labels right-aligned in three columns.
constexpr int kShortLabelColumns = 3;
constexpr std::size_t kShortPairsPerLine = 3;

void drawFullStats(std::FILE* out, const StatTable& s) {
  for (std::size_t stat = 0; stat < kStatFields.size(); stat += 2) {
    const FieldNames& current = kStatFields[stat];
    std::string label = std::string(current.label) + ":";
    std::fprintf(out, "%c/%c>\t%-*s%3d/%3d\n", current.letter, kStatFields[stat + 1].letter,
                 kLabelColumns, label.c_str(), s.values[stat], s.values[stat + 1]);
  }
}

void drawBitGroups(std::FILE* out, const CharacterRecord& record) {
  const char* separator = "";
  for (const BitGroup& group : kBitGroups) {
    std::fprintf(out, "%s%c>\t%.*s: ", separator, group.letter,
                 static_cast<int>(group.label.size()), group.label.data());
    std::fwrite(bitGroupBits(record, group), 1, static_cast<std::size_t>(bitGroupWidth(group)), out);
    separator = "\n";
  }
  std::fputc('\n', out);
}

// Three pairs a line, each its short label and the values: "Str: 40/ 99".
void drawShortStats(std::FILE* out, const StatTable& s) {
  for (std::size_t stat = 0; stat < kStatFields.size(); stat += 2) {
    std::string_view label = kStatFields[stat].shortLabel;
    std::size_t column = stat / 2 % kShortPairsPerLine;
    std::fprintf(out, "%s%*.*s:%3d/%3d%s", column == 0 ? "" : " ", kShortLabelColumns,
                 static_cast<int>(label.size()), label.data(), s.values[stat], s.values[stat + 1],
                 column + 1 == kShortPairsPerLine ? "\n" : "");
  }
}

}  // namespace

void drawCharacterScreen(std::FILE* out, const CharacterRecord& record, const StatTable& stats,
                         const std::string& statusLine, bool fromKeyboard, bool expertMode,
                         int32_t slot) {
  std::fprintf(out, "%s\n", shownText(statusLine, out).c_str());
  // A name's 7-bit codes may hold control characters.
  std::fprintf(out, "\t%s %-24s", shownText(nameText(record, RecordField::firstName), out).c_str(),
               shownText(nameText(record, RecordField::secondName), out).c_str());
  if (isTerminal(out)) std::fprintf(out, "  (slot %d)", slot);
  std::fputc('\n', out);
  if (!fromKeyboard) {
    drawShortStats(out, stats);
    return;
  }
  drawFullStats(out, stats);
  if (expertMode) drawBitGroups(out, record);
}
