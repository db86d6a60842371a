// The --backups run that lists the copies the history keeps of a saved
// game, and the times of the copies as it shows them.
#pragma once

#include <time.h>

#include <string>

#include "driver/form_backups.h"
#include "run/run_state.h"

/// A copy's time as the listing shows it: "YYYY-MM-DD HH:MM:SS +ZZZZ", in
/// local time.
std::string copyTimeShown(time_t when);

/// Lists the copies of the saved game that `commandLine` names, newest
/// first, numbered, one a line with the names of the party where a record
/// gives them and, as its listing says, what putting each back would change; says
/// so on standard error when there are none. Returns the exit status: 0,
/// or 10 after the load's message for a saved game that cannot be opened
/// (or whose party the name does not find), or after saying why the
/// history or the output failed.
ExitStatus printBackupList(const BackupsLine& commandLine, RunState& state);
