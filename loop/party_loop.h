// The editing of the whole party: one member's edit loop after another,
// moving to the next or the previous slot or swapping two members as each
// loop asks, until one of them ends the editing. Whether a swap may be made
// is decided here, and only here.
#pragma once

#include "commands/edit_outcome.h"
#include "edits/party_edit.h"
#include "run/run_state.h"

/// The run and the party that its edit loops work on.
struct PartyLoop {
  RunState& state;
  PartyEdit& edit;  // its current slot is where the next edit loop runs
};

/// Whether an edit loop that ended with `outcome` ends the editing of the
/// party: QUIT, ABORT and the end of the input do.
bool endsEditing(EditOutcome outcome);

/// Runs the edit loop of the current member, then goes where it asks: to
/// the next or the previous slot (wrapping between 0 and 3), or swaps the
/// current member with another one, each with its steps and where it was
/// loaded. A swap with a slot outside the party, with the current slot or
/// with a member that runs past the end of the file is refused on standard
/// error. Returns how the loop ended.
EditOutcome editOneMember(PartyLoop& loop);

/// Runs edit loops until one ends the editing and returns how it ended.
EditOutcome editParty(PartyLoop& loop);
