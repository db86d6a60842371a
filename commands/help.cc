#include "commands/help.h"

#include <string>
#include <string_view>
#include <vector>

#include "edits/stat_table.h"
#include "records/field_table.h"

namespace {

// What SWAP and BIT make of their numbers, in both texts.
constexpr std::string_view kNumbersNote =
    "A number is its leading digits only: SWAP x is slot 0, BIT S0 x sets it to 0.";

// The long form: the usage, then the summary.
constexpr int kUsageColumns = 16;

// The short form: two columns of a usage and a few words each.
constexpr int kBriefUsageColumns = 14;
constexpr std::size_t kLeftColumn = 40;

void printCommand(std::FILE* out, const Command& command) {
  std::string_view summary = command.summary;
  std::size_t lineEnd = summary.find('\n');
  std::fprintf(out, "  %-*s%.*s\n", kUsageColumns, std::string(command.usage).c_str(),
               static_cast<int>(summary.substr(0, lineEnd).size()), summary.data());
  while (lineEnd != std::string_view::npos) {
    summary.remove_prefix(lineEnd + 1);
    lineEnd = summary.find('\n');
    std::fprintf(out, "  %*s%.*s\n", kUsageColumns, "",
                 static_cast<int>(summary.substr(0, lineEnd).size()), summary.data());
  }
}

std::string briefCell(const Command& command) {
  std::string cell(command.usage);
  cell.resize(kBriefUsageColumns, ' ');
  return cell + std::string(command.brief);
}

// The rows HELP lists, down the left column and then down the right one.
void printCommandColumns(std::FILE* out, std::span<const Command> commands) {
  std::vector<const Command*> listed;
  for (const Command& command : commands)
    if (!command.usage.empty()) listed.push_back(&command);
  std::size_t rows = (listed.size() + 1) / 2;
  for (std::size_t row = 0; row < rows; ++row) {
    std::string line = briefCell(*listed[row]);
    if (row + rows < listed.size()) {
      line.resize(kLeftColumn, ' ');
      line += briefCell(*listed[row + rows]);
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// Items joined by blanks into lines of at most kHelpWidth characters, each
// item whole on one line.
void printWrapped(std::FILE* out, const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) {
    if (!line.empty() && line.size() + 1 + item.size() > kHelpWidth) {
      std::fprintf(out, "%s\n", line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  std::fprintf(out, "%s\n", line.c_str());
}

// The largest value a field of `width` bits keeps.
uint32_t largestValue(int32_t width) { return (1u << width) - 1; }

int32_t pairWidth(std::size_t stat) { return fieldLayout(kStatFields[stat].field).width; }

std::string pairName(std::size_t stat) {
  return std::string{kStatFields[stat].letter, '/', kStatFields[stat + 1].letter, ' '} +
         std::string(kStatFields[stat].label);
}

// "A/B Health 0-1023, C/D Stamina 0-16383, E/F Mana 0-1023; 0-255: G/H
// Strength, I/J Dexterity, ...": a run of pairs that keep the same range
// gives it once, before them, so that the ranges fit in two lines.
std::vector<std::string> statRanges() {
  std::vector<std::string> items;
  bool lastShared = false;
  for (std::size_t stat = 0; stat < kStatFields.size();) {
    std::size_t end = stat + 2;
    while (end < kStatFields.size() && pairWidth(end) == pairWidth(stat)) end += 2;
    std::string range = "0-" + std::to_string(largestValue(pairWidth(stat)));
    bool shared = end - stat > 2;
    if (!items.empty()) items.back() += shared || lastShared ? ";" : ",";
    items.push_back(shared ? range + ": " + pairName(stat) : pairName(stat) + " " + range);
    for (std::size_t other = stat + 2; other < end; other += 2) {
      items.back() += ",";
      items.push_back(pairName(other));
    }
    lastShared = shared;
    stat = end;
  }
  return items;
}

std::string bitGroupWidths() {
  std::string line = "Bit groups and their bits:";
  const char* separator = " ";
  for (const BitGroup& group : kBitGroups) {
    line += separator + std::string{group.letter, ' '} + std::string(group.label) + " " +
            std::to_string(bitGroupWidth(group));
    separator = ", ";
  }
  return line;
}

}  // namespace

void printHelp(std::FILE* out, std::span<const Command> commands) {
  printCommandColumns(out, commands);
  printWrapped(out, statRanges());
  std::fprintf(out, "%s\n%.*s\n", bitGroupWidths().c_str(), static_cast<int>(kNumbersNote.size()),
               kNumbersNote.data());
}

void printLongHelp(std::FILE* out, std::span<const Command> commands) {
  std::fputs("\nCommands, in either case:\n", out);
  for (const Command& command : commands)
    if (!command.usage.empty()) printCommand(out, command);
  std::fputs("\nEXPORT writes one member as JSON, and IMPORT reads it back;\n"
             "tavrin --json <filename> <charname> prints the whole party that way.\n",
             out);
  std::fputs("\nAfter SWAP 1 from slot 0 and QUIT, tavrin game.sav elskar still opens the\n"
             "party where it begins: the next run knows it by any of its first names\n"
             "while the file is as that save left it.\n",
             out);
  std::fprintf(out, "\n%.*s\n", static_cast<int>(kNumbersNote.size()), kNumbersNote.data());
  std::fputs("\nStats (current, maximum)   bits   largest value kept\n", out);
  for (std::size_t stat = 0; stat < kStatFields.size(); stat += 2) {
    const FieldNames& current = kStatFields[stat];
    int32_t width = fieldLayout(current.field).width;
    std::fprintf(out, "  %c/%c  %-20.*s %4d   %u\n", current.letter, kStatFields[stat + 1].letter,
                 static_cast<int>(current.label.size()), current.label.data(), width,
                 largestValue(width));
  }
  std::fputs("\nBit groups                  bits\n", out);
  for (const BitGroup& group : kBitGroups)
    std::fprintf(out, "  %c    %-20.*s %4d\n", group.letter, static_cast<int>(group.label.size()),
                 group.label.data(), bitGroupWidth(group));
}
