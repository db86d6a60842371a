#include "commands/command_handlers.h"

#include <cstdio>
#include <string>

#include "commands/assignment.h"
#include "commands/text.h"

EditOutcome quitEditing(EditTurn&, std::string_view) { return kOutcomeQuit; }
EditOutcome abortEditing(EditTurn&, std::string_view) { return kOutcomeAbort; }
EditOutcome showNextMember(EditTurn&, std::string_view) { return kOutcomeNext; }
EditOutcome showPreviousMember(EditTurn&, std::string_view) { return kOutcomePrevious; }

// Any other number would read as another outcome (SWAP -10 as quit).
EditOutcome swapWithSlot(EditTurn& turn, std::string_view argument) {
  int32_t slot = decimalValue(argument);
  if (slot < 0 || slot >= kPartySize) {
    std::fprintf(turn.state.err, "ERROR: no slot %d to swap with\n", slot);
    return kOutcomeStay;
  }
  return swapOutcome(slot);
}

EditOutcome setExpertMode(EditTurn& turn, std::string_view argument) {
  if (argument == kExpertArguments[0] || argument == kExpertArguments[1]) {
    turn.state.expertMode = argument == kExpertArguments[0];
    setStatus(turn.statusLine, turn.state.expertMode ? "Expert mode activated"
                                                     : "Expert mode deactivated");
  } else {
    setStatus(turn.statusLine, "Unknown argument '" + std::string(argument) + "' to EXPERT");
  }
  return kOutcomeStay;
}

EditOutcome setBit(EditTurn& turn, std::string_view argument) {
  std::FILE* err = turn.state.err;
  const BitGroup* group = argument.empty() ? nullptr : bitGroupOf(argument[0]);
  if (!group) {
    std::fprintf(err, "ERROR: BIT argument '%s' invalid", std::string(argument).c_str());
    return kOutcomeStay;
  }
  std::size_t blank = argument.find(' ', 1);
  if (blank == std::string_view::npos) {
    std::fprintf(err, "ERROR: missing argument for ");
    return kOutcomeStay;
  }
  int32_t index = decimalValue(argument.substr(1, blank - 1));
  int32_t value = decimalValue(argument.substr(blank + 1));
  int32_t width = bitGroupWidth(*group);
  if (index < 0 || index >= width) {
    std::fprintf(err, "ERROR: BIT index %d outside 0-%d", index, width - 1);
  } else if (value != 0 && value != 1) {
    std::fprintf(err, "ERROR: BIT value %d must be 0 or 1", value);
  } else {
    bitGroupBits(turn.record, *group)[index] = static_cast<char>('0' + value);
  }
  return kOutcomeStay;
}

EditOutcome assignStatLine(EditTurn& turn, std::string_view line) {
  assignStat(line, turn.stats, turn.statusLine);
  return kOutcomeStay;
}
