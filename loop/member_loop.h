// The edit loop of one character: draw its screen, read a command line from
// the keyboard or the script, carry it out, until a command ends the loop.
#pragma once

#include "commands/edit_outcome.h"
#include "edits/party_edit.h"
#include "run/run_state.h"

/// Runs the edit loop of the party's current member and returns how it
/// ended; a strict run's loop ends as the input does after a line that got
/// an error. The stats reach the record when the loop ends, BIT changes and
/// UNDO at once.
EditResult editCharacter(RunState& state, PartyEdit& party);
