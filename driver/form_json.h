// The --json form: tavrin --json <filename> <charname>.
#pragma once

#include "driver/command_line.h"
#include "driver/forms.h"
#include "run/run_state.h"

/// The words of a --json run: the saved game and the party to print.
struct JsonLine : PartyLine {};

/// <filename> <charname>; false after saying why the run cannot go on.
bool readJsonLine(FormWords given, RunState& state, JsonLine& line);
