// The --restore run: a copy from the history of saves put back as the
// saved game by the same save as QUIT, so that the file it replaces is
// kept in the history too and a restore is undone by restoring again.
#pragma once

#include "driver/exit_status.h"
#include "driver/form_restore.h"
#include "run/run_state.h"

/// Puts copy `commandLine.copyNumber` of the --backups listing back as
/// the saved game, or with --dry-run says that it would; returns 0, or 10
/// after "ERROR: cannot restore" and why, with nothing changed.
ExitStatus restoreCopy(const RestoreLine& commandLine, RunState& state);
