#include "commands/help.h"

#include <string>
#include <string_view>

#include "commands/stat_table.h"

namespace {

constexpr int kUsageColumns = 16;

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

}  // namespace

void printHelp(std::FILE* out, std::span<const Command> commands) {
  std::fputs("\nCommands, in either case:\n", out);
  for (const Command& command : commands)
    if (!command.usage.empty()) printCommand(out, command);
  std::fputs("\nEXPORT writes one member as JSON, and IMPORT reads it back;\n"
             "tavrin --json <filename> <charname> prints the whole party that way.\n",
             out);
  std::fputs("\nStats (current, maximum)   bits   largest value kept\n", out);
  for (const StatPair& pair : kStatPairs) {
    int32_t width = statWidth(statIndex(pair.letter));
    std::fprintf(out, "  %c/%c  %-20.*s %4d   %u\n", pair.letter, pair.letter + 1,
                 static_cast<int>(pair.label.size()), pair.label.data(), width, (1u << width) - 1);
  }
  std::fputs("\nBit groups                  bits\n", out);
  for (const BitGroup& group : kBitGroups)
    std::fprintf(out, "  %c    %-20.*s %4d\n", group.letter, static_cast<int>(group.label.size()),
                 group.label.data(), bitGroupWidth(group));
}
