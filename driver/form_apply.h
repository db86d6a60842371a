// The --apply form: tavrin --apply <filename> <charname> <document>
// [--dry-run].
#pragma once

#include <string>

#include "console/run_state.h"
#include "driver/command_line.h"
#include "driver/forms.h"

/// The words of an --apply run.
struct ApplyLine : PartyLine {
  std::string documentName;  // as given; "-" for standard input
  bool dryRun = false;       // list the changes, write nothing
};

/// <filename> <charname> <document>; false after saying why the run cannot
/// go on.
bool readApplyLine(FormWords given, RunState& state, ApplyLine& line);
