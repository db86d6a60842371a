// The --backups form: tavrin --backups <filename> [charname].
#pragma once

#include "driver/command_line.h"
#include "driver/forms.h"
#include "run/run_state.h"

/// What the --backups listing shows of each copy.
enum class BackupListing {
  kCopies,            // the copy alone
  kCopiesAndChanges,  // and what putting it back would change in the party
};

/// The words of a --backups run: the saved game, and with a name the party
/// that each copy is compared with.
struct BackupsLine : PartyLine {
  BackupListing listing = BackupListing::kCopies;  // with a name, the changes too
};

/// <filename> [<charname>]; false after saying why the run cannot go on.
bool readBackupsLine(FormWords given, RunState& state, BackupsLine& line);
