#include "commands/command_handlers.h"

#include <cstdio>
#include <optional>
#include <string>

#include "commands/assignment.h"
#include "console/strict_run.h"
#include "edits/party_changes.h"
#include "records/party_extent.h"
#include "text/conversions.h"
#include "text/shown_text.h"

namespace {

// Empty when the saved game keeps `value` of stat `stat` whole.
std::string fitWarning(int stat, int32_t value) {
  int32_t saved = keptValue(statField(stat), value);
  if (saved == value) return "";
  // The longest text, with two numbers of 11 characters and a width of two digits, has 79
  // characters and fits with its NUL.
  char warning[96];
  std::snprintf(warning, sizeof warning,
                "WARNING: %c=%d does not fit in %d bits and will be saved as %d", statLetter(stat),
                value, statWidth(stat), saved);
  return warning;
}

// The stats of the member shown whose fields run past the end of the file.
FixedStats statsPastEnd(const CommandTurn& turn) {
  FixedStats fixed;
  for (int stat = 0; stat < kStatCount; ++stat)
    fixed.set(static_cast<std::size_t>(stat),
              fieldPastEnd(turn.party.bitsInFile, turn.party.currentSlot, statField(stat)));
  return fixed;
}

// `argument`, the end of the upper-cased line, as it was typed.
std::string_view typedArgument(const CommandTurn& turn, std::string_view argument) {
  if (turn.typedLine.size() != turn.line.size() || argument.size() > turn.line.size())
    return argument;
  return turn.typedLine.substr(turn.line.size() - argument.size());
}

// Sets the bit that `argument` names; false after saying why not, without
// a line end.
bool changeBit(CommandTurn& turn, std::string_view argument) {
  std::FILE* err = turn.state.err;
  const BitGroup* group = argument.empty() ? nullptr : bitGroupOf(argument[0]);
  if (!group) {
    std::fprintf(err, "ERROR: BIT argument '%s' invalid", shownText(argument, err).c_str());
    return false;
  }
  std::size_t blank = argument.find(' ', 1);
  if (blank == std::string_view::npos) {
    std::fprintf(err, "ERROR: missing argument for ");
    if (isTerminal(standardError(turn.state)))
      std::fprintf(err, "BIT %s; BIT takes a group and bit, then 0 or 1: BIT S5 1",
                   shownText(typedArgument(turn, argument), err).c_str());
    return false;
  }
  int32_t index = decimalValue(argument.substr(1, blank - 1));
  int32_t value = decimalValue(argument.substr(blank + 1));
  int32_t width = bitGroupWidth(*group);
  if (index < 0 || index >= width) {
    std::fprintf(err, "ERROR: BIT index %d outside 0-%d", index, width - 1);
  } else if (value != 0 && value != 1) {
    std::fprintf(err, "ERROR: BIT value %d must be 0 or 1", value);
  } else if (bitPastEnd(turn.party.bitsInFile, turn.party.currentSlot, group->field, index)) {
    std::fprintf(err, "ERROR: bit %c%d lies past the end of the file", group->letter, index);
  } else {
    char& bit = bitGroupBits(turn.record, *group)[index];
    addBitStep(turn.party, *group, index, bit, turn.line);
    bit = static_cast<char>('0' + value);
    return true;
  }
  return false;
}

// At a terminal, a current value that an assignment leaves above its
// maximum is worth a word, never a refusal: the game may allow it.
void noteAboveMaximum(const CommandTurn& turn, int stat) {
  std::FILE* err = standardError(turn.state);
  if (!isTerminal(err)) return;
  int current = currentOfPair(stat);
  int32_t value = turn.stats.values[current];
  int32_t maximum = turn.stats.values[current + 1];
  if (value <= maximum) return;
  std::fprintf(turn.state.err, "NOTE: %s %d is above its maximum %d\n",
               std::string(kStatFields[static_cast<std::size_t>(current)].label).c_str(), value,
               maximum);
}

}  // namespace

EditResult quitEditing(CommandTurn&, std::string_view) { return {EditOutcome::kQuit}; }
EditResult abortEditing(CommandTurn&, std::string_view) { return {EditOutcome::kAbort}; }
EditResult showNextMember(CommandTurn&, std::string_view) { return {EditOutcome::kNext}; }
EditResult showPreviousMember(CommandTurn&, std::string_view) { return {EditOutcome::kPrevious}; }

EditResult swapWithSlot(CommandTurn&, std::string_view argument) {
  return swapWith(decimalValue(argument));
}

EditResult setExpertMode(CommandTurn& turn, std::string_view argument) {
  if (argument == kExpertArguments[0] || argument == kExpertArguments[1]) {
    turn.state.expertMode = argument == kExpertArguments[0];
    setStatus(turn.statusLine, turn.state.expertMode ? "Expert mode activated"
                                                     : "Expert mode deactivated");
  } else {
    std::string told = "Unknown argument '" + std::string(argument) + "' to EXPERT";
    if (isTerminal(turn.state.out)) told += "; EXPERT takes ON or OFF";
    setStatus(turn.statusLine, told);
  }
  return {EditOutcome::kStay};
}

// BIT's errors end no line, as they always did, but at a terminal, where
// each ends its own.
EditResult setBit(CommandTurn& turn, std::string_view argument) {
  if (!changeBit(turn, argument) && isTerminal(standardError(turn.state)))
    std::fputc('\n', turn.state.err);
  return {EditOutcome::kStay};
}

EditResult assignStatLine(CommandTurn& turn, std::string_view line) {
  StatTable before = turn.stats;
  std::optional<int> stat = assignStat(line, turn.stats, turn.statusLine, statsPastEnd(turn),
                                       isTerminal(turn.state.out), turn.state.strict != nullptr);
  if (!stat) return {EditOutcome::kStay};
  addStatStep(turn.party, *stat, before.values[*stat], turn.line);
  setStatus(turn.statusLine, fitWarning(*stat, turn.stats.values[*stat]));
  noteAboveMaximum(turn, *stat);
  return {EditOutcome::kStay};
}

// A step keeps as much of its line as the status line shows after this.
constexpr std::string_view kUndonePrefix = "Undone: ";
// The prefix takes 8 characters, so a new wording or another status line length needs
// kUndoLineCharacters adjusted to match, or the build stops here.
static_assert(kUndonePrefix.size() + kUndoLineCharacters == kMaxStatusLine);

// Steps come back last first, so each one finds the member as its change
// left it, and putting back what it changed is enough.
EditResult undoChange(CommandTurn& turn, std::string_view) {
  std::optional<UndoStep> step = takeLastStep(turn.party);
  if (!step) {
    setStatus(turn.statusLine, "Nothing to undo");
    return {EditOutcome::kStay};
  }
  undoStep(*step, turn.record, turn.stats);
  setStatus(turn.statusLine, std::string(kUndonePrefix) + std::string(stepLine(*step)));
  return {EditOutcome::kStay};
}

EditResult listChanges(CommandTurn& turn, std::string_view) {
  printPartyChanges(turn.state.out, turn.party, turn.stats);
  return {EditOutcome::kStay};
}

EditResult skipComment(CommandTurn&, std::string_view) { return {EditOutcome::kStay}; }
