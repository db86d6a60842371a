#include "commands/edit_loop.h"

#include <string>
#include <string_view>

#include "commands/command_input.h"
#include "commands/command_table.h"
#include "commands/edit_turn.h"
#include "commands/screen.h"
#include "commands/stat_table.h"
#include "commands/text.h"

namespace {

// Carries out one upper-cased command line: a comment is known before its
// words are looked at; otherwise the command word is the text before the
// first blank, its argument all the text after it. The lines that are no
// command go whole to the assignment.
EditResult dispatch(EditTurn& turn, const std::string& line) {
  turn.line = line;
  std::size_t blank = line.find(' ');
  std::string_view word = std::string_view(line).substr(0, blank);
  std::string_view argument =
      blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
  const Command& command = commandFor(isComment(line) ? kCommentWord : word);
  return command.run(turn, command.word.empty() ? std::string_view(line) : argument);
}

}  // namespace

EditResult editCharacter(RunState& state, PartyEdit& party) {
  EditResult result{EditOutcome::kStay};
  std::string statusLine;
  CharacterRecord& record = currentMember(party);
  StatTable stats = statsOf(record);
  EditTurn turn{state, party, record, stats, statusLine, {}};
  InputLine line;
  while (result.outcome == EditOutcome::kStay) {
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
