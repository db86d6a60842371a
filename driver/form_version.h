// The --version form: the program's version on standard output.
#pragma once

#include "driver/exit_status.h"
#include "run/run_state.h"

/// The program's version, as --version and the banner give it.
constexpr const char* kVersion = "0.1 BETA";

/// Prints "tavrin" and the version; returns 0.
ExitStatus answerVersion(RunState& state);
