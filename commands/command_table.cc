/*
 * Keeps the command language in one constant table and finds the row for a word or a whole line. A
 * comment is looked for first, by the start of the line; then the text before the first blank is
 * compared with the words, and whatever matches none goes to the row with the empty word, the
 * assignment. Lookups return references into the table itself, so a row can be told by its
 * address.
 */
#include "commands/command_table.h"

#include "commands/command_handlers.h"
#include "commands/help.h"
#include "commands/member_transfer.h"
#include "records/field_table.h"

// EXPERT's texts name the first and the last bit group.
static_assert(kBitGroups.front().letter == 'S' && kBitGroups.back().letter == 'W');

namespace {

// Declared ahead because the table needs its address, while its body needs the finished table.
EditResult showHelp(CommandTurn& turn, std::string_view);

// A row with an empty usage, such as PREV, still runs but is left out of HELP; the NEXT row's text
// covers both.
constexpr Command kCommands[] = {
    {"QUIT", "QUIT", "write the party back; the old file stays as the backup", {}, quitEditing,
     "save, keeping a backup"},
    {"ABORT", "ABORT", "end without writing anything", {}, abortEditing, "end without saving"},
    {"NEXT", "NEXT, PREV", "show the next or the previous party member", {}, showNextMember,
     "next or previous member"},
    {"PREV", "", "", {}, showPreviousMember},
    {"SWAP", "SWAP n", "swap the member shown with slot n (0 to 3)", {}, swapWithSlot,
     "swap with slot n (0-3)"},
    {"EXPERT", "EXPERT ON|OFF", "show or hide the raw bit groups S to W", kExpertArguments,
     setExpertMode, "show or hide bits S to W"},
    {"BIT", "BIT Gi v", "set bit i of group G to v (0 or 1), as in BIT S5 1", {}, setBit,
     "set bit Gi to v (0 or 1)"},
    {"EXPORT", "EXPORT file", "write the member shown to the file, as JSON", {}, exportMember,
     "write the member as JSON", true},
    {"IMPORT", "IMPORT file", "replace the member shown by the one in the file,\n"
     "as EXPORT writes it", {}, importMember, "read a member from JSON", true},
    {"", "X=expression",
     "set stat X to numbers and stat letters joined by + and -,\n"
     "as in A=B (health to its maximum) or G=G+5",
     {}, assignStatLine, "set stat X, as in G=G+5"},
    {"UNDO", "UNDO",
     "take back the last change to the member shown (an assignment,\n"
     "a BIT or an IMPORT), one more with each UNDO",
     {}, undoChange, "undo the last change"},
    {"CHANGES", "CHANGES", "list what this run has changed so far, slot by slot", {}, listChanges,
     "list the run's changes"},
    {"#", "# text", "a comment, which does nothing; scripts may hold them", {}, skipComment,
     "a comment, doing nothing", false, true},
    {"HELP", "HELP", "list the commands, the stats and the bit groups in short", {}, showHelp,
     "show this text"},
};

constexpr const Command& assignmentRow() {
  for (const Command& command : kCommands)
    if (command.word.empty()) return command;
  // Reached only when no row has an empty word. It then yields QUIT, whose word makes the
  // assertion below fail to compile; otherwise unknown lines would end up quitting.
  return kCommands[0];
}
static_assert(assignmentRow().word.empty(), "one row takes the lines that are no command");

// HELP lists the table it stands in.
EditResult showHelp(CommandTurn& turn, std::string_view) {
  printHelp(turn.state.out, kCommands);
  return {EditOutcome::kStay};
}

}  // namespace

std::span<const Command> commandTable() { return kCommands; }

const Command& commandFor(std::string_view word) {
  // The match is exact and minds case, so "quit" and "QUITS" both fall through to the assignment;
  // callers upper-case first.
  for (const Command& command : kCommands)
    if (!command.word.empty() && command.word == word) return command;
  return assignmentRow();
}

// The argument is a view into `line`, so the caller's text must outlive the call.
CommandCall commandForLine(std::string_view line) {
  // Leading blanks are skipped for the comment test alone: "  QUIT" has its first blank at 0, so
  // its word is empty and the whole line goes to the assignment.
  std::size_t first = line.find_first_not_of(" \t");
  std::string_view lead = first == std::string_view::npos ? std::string_view() : line.substr(first);
  for (const Command& command : kCommands)
    if (command.leadsLine && lead.starts_with(command.word)) return {command, line};
  std::size_t blank = line.find(' ');
  const Command& command = commandFor(line.substr(0, blank));
  if (command.word.empty()) return {command, line};
  // Without the test for npos, blank + 1 would wrap to 0 and "QUIT" would get itself as its
  // argument. "SWAP  2 3" has its blank at 4 and passes " 2 3".
  return {command, blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1)};
}

bool completedByTab(const Command& command) {
  return !command.word.empty() && !command.leadsLine;
}
