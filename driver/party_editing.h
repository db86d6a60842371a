// The editing form's run: load the saved game, find and decode the party,
// edit one member at a time (loop/party_loop.h), and on QUIT write the
// party back.
#pragma once

#include "driver/form_edit.h"
#include "run/run_state.h"

/// Runs the whole edit of the saved game that `commandLine` names and
/// returns the exit status.
ExitStatus runPartyEditing(const EditLine& commandLine, RunState& state);
