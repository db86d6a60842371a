// The --restore form: tavrin --restore <filename> <n> [--dry-run].
#pragma once

#include <string>

#include "driver/forms.h"
#include "run/run_state.h"

/// The words of a --restore run.
struct RestoreLine {
  std::string savePath;    // as given
  std::string copyNumber;  // the copy's number in the listing, as given ("": none)
  bool dryRun = false;     // say which copy, write nothing
};

/// <filename> [<n>]; without a number the run says that no copy is named.
bool readRestoreLine(FormWords given, RunState& state, RestoreLine& line);
