// The --help form: the program's forms, their words and the commands, on
// standard output.
#pragma once

#include "driver/exit_status.h"
#include "run/run_state.h"

/// Prints the usage line of each form, what its words are and what each
/// option does, then the commands as HELP gives them; returns 0.
ExitStatus answerHelp(RunState& state);
