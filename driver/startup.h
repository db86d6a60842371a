// Start-up: the command line read as one of the program's forms (see
// driver/forms.h), and where commands come from.
#pragma once

#include <optional>

#include "driver/command_line.h"
#include "driver/exit_status.h"
#include "run/run_state.h"

/// Reads the command line as the form its first argument chooses: the
/// form of that option, or, for a first argument that is no option, the
/// editing form after the banner; an unknown first argument that begins
/// with "--" is refused. Returns nothing when the run goes on, with
/// `commandLine.run` the form's run on the words it read, else the status
/// to end with, after printing why (the form's usage for a count of words
/// it does not take).
std::optional<ExitStatus> startUp(int argc, const char* const* argv, RunState& state,
                                  CommandLine& commandLine);
