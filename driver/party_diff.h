// The --diff run: what changed from the party of one saved game to that of
// another, listed as CHANGES lists it, and whether the bits around the
// party differ too. Nothing is written anywhere.
#pragma once

#include <optional>
#include <string>

#include "driver/exit_status.h"
#include "driver/form_diff.h"
#include "driver/party_load.h"
#include "run/run_state.h"

/// Finds the party of the old and of the new saved game as an editing run
/// does (in the new one by its own name when the command line gives one),
/// and prints on `state.out` what differs from the one to the other, slot
/// with slot, then a line on the bits outside the party when they differ,
/// or "No changes". Returns 0 when nothing differs and 1 when something
/// does; 10 after the editing run's message when a game cannot be loaded or
/// its party cannot be found, and when the output could not be written.
ExitStatus printPartyDiff(const DiffLine& commandLine, RunState& state);

/// The line on the bits outside the party of `old` and `now`, when any
/// differ: only two games of one size with the party at one bit can be
/// compared bit by bit, so others get the line that says so.
std::optional<std::string> outsidePartyLine(const LoadedParty& old, const LoadedParty& now);
