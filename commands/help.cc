#include "commands/help.h"

#include <string>
#include <string_view>
#include <vector>

#include "commands/stat_table.h"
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

// Items joined by ", " into lines of at most kHelpWidth characters.
void printWrapped(std::FILE* out, const std::vector<std::string>& items) {
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string item = items[i] + (i + 1 < items.size() ? "," : "");
    if (!line.empty() && line.size() + 1 + item.size() > kHelpWidth) {
      std::fprintf(out, "%s\n", line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  std::fprintf(out, "%s\n", line.c_str());
}

// "A/B Health 10", ..., the last with what the numbers are.
std::vector<std::string> statWidths() {
  std::vector<std::string> items;
  for (std::size_t stat = 0; stat < kStatFields.size(); stat += 2) {
    const FieldNames& current = kStatFields[stat];
    items.push_back(std::string{current.letter, '/', kStatFields[stat + 1].letter, ' '} +
                    std::string(current.label) + " " +
                    std::to_string(fieldLayout(current.field).width));
  }
  items.back() += " (bits kept)";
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
  printWrapped(out, statWidths());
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
                 (1u << width) - 1);
  }
  std::fputs("\nBit groups                  bits\n", out);
  for (const BitGroup& group : kBitGroups)
    std::fprintf(out, "  %c    %-20.*s %4d\n", group.letter, static_cast<int>(group.label.size()),
                 group.label.data(), bitGroupWidth(group));
}
