// What each command does. Each takes the turn and the text after the
// command word (the assignment takes the whole line) and returns the
// outcome: EditOutcome::kStay keeps the edit loop turning.
#pragma once

#include <array>
#include <string_view>

#include "commands/command_turn.h"
#include "commands/edit_outcome.h"

/// The arguments of EXPERT: the first turns expert mode on, the second off.
constexpr std::array<std::string_view, 2> kExpertArguments = {"ON", "OFF"};

EditResult quitEditing(CommandTurn& turn, std::string_view argument);
EditResult abortEditing(CommandTurn& turn, std::string_view argument);
EditResult showNextMember(CommandTurn& turn, std::string_view argument);
EditResult showPreviousMember(CommandTurn& turn, std::string_view argument);

/// SWAP n: ends the loop asking for a swap with slot n, the number as it
/// reads; the party's loop checks it.
EditResult swapWithSlot(CommandTurn& turn, std::string_view argument);

/// EXPERT ON or EXPERT OFF, exactly; anything else is reported.
EditResult setExpertMode(CommandTurn& turn, std::string_view argument);

/// BIT <group letter><index> <value>: sets one bit character of a group,
/// which must stay inside the group and hold a '0' or a '1'. A bit set is a
/// step that UNDO takes back.
EditResult setBit(CommandTurn& turn, std::string_view argument);

/// Any line that is no command: a stat assignment, and a step that UNDO
/// takes back when the stat took a value. A value that the saved game
/// cannot keep whole is warned about.
EditResult assignStatLine(CommandTurn& turn, std::string_view line);

/// UNDO: takes back the last step of the member shown.
EditResult undoChange(CommandTurn& turn, std::string_view argument);

/// CHANGES: prints what the run has changed so far against the saved game
/// as it was loaded.
EditResult listChanges(CommandTurn& turn, std::string_view argument);

/// A comment line does nothing.
EditResult skipComment(CommandTurn& turn, std::string_view line);
