#include "loop/member_loop.h"

#include <string>
#include <string_view>

#include "commands/command_input.h"
#include "commands/command_table.h"
#include "commands/command_turn.h"
#include "console/screen.h"
#include "console/strict_run.h"
#include "edits/stat_table.h"
#include "text/conversions.h"

namespace {

// Carries out one upper-cased command line by the row the table gives it.
EditResult dispatch(CommandTurn& turn, const std::string& line) {
  turn.line = line;
  CommandCall call = commandForLine(line);
  return call.command.run(turn, call.argument);
}

}  // namespace

EditResult editCharacter(RunState& state, PartyEdit& party) {
  EditResult result{EditOutcome::kStay};
  std::string statusLine;
  CharacterRecord& record = currentMember(party);
  StatTable stats = statsOf(record);
  CommandTurn turn{state, party, record, stats, statusLine, {}};
  InputLine line;
  while (result.outcome == EditOutcome::kStay) {
    // A strict run goes no further than the first line that got an error.
    if (state.strict && !lineWentWell(state, statusLine)) {
      result = {EditOutcome::kEndOfInput};
      break;
    }
    drawCharacterScreen(state.out, record, stats, statusLine, isKeyboard(state), state.expertMode,
                        party.currentSlot);
    if (!readCommandLine(state, line)) {
      result = {EditOutcome::kEndOfInput};
      break;
    }
    std::string upper = toUpperCopy(line.text);
    statusLine.clear();
    // No part of a line too long is carried out: its cut might be a command.
    if (line.tooLong) {
      setStatus(statusLine, std::string(kLongLineMessage));
      continue;
    }
    turn.typedLine = line.text;
    result = dispatch(turn, upper);
  }
  storeStats(stats, record);
  return result;
}
