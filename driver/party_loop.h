// The party editing loop: load the saved game, find and decode the party,
// edit one member at a time, and on quit write the party back.
#pragma once

#include "console/run_state.h"
#include "driver/form_edit.h"

/// Runs the whole edit of the saved game that `commandLine` names and
/// returns the exit status.
ExitStatus runPartyLoop(const EditLine& commandLine, RunState& state);
