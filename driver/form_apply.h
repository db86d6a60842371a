// The --apply form: tavrin --apply <filename> <charname> <document>
// [--dry-run].
#pragma once

#include <string>

#include "driver/command_line.h"
#include "driver/forms.h"
#include "run/run_state.h"

/// The words of an --apply run.
struct ApplyLine : PartyLine {
  std::string documentName;  // as given; "-" for standard input
  bool dryRun = false;       // list the changes, write nothing
};

/// <filename> <charname> <document>; false after saying why the run cannot
/// go on.
bool readApplyLine(FormWords given, RunState& state, ApplyLine& line);
