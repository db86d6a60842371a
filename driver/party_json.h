// The --json run: the party of a saved game printed as one JSON document on
// standard output, and nothing written anywhere else.
#pragma once

#include "driver/form_json.h"
#include "run/run_state.h"

/// Finds the party as an editing run does, prints its party document on
/// `state.out` and returns the exit status: 0, or 10 after the editing
/// run's message, or after saying that the output could not be written.
ExitStatus printPartyJson(const JsonLine& commandLine, RunState& state);
