// The --apply run: the party of a document such as --json prints, written
// back into the saved game in one run, so that a script can edit the whole
// party at once. Only the changes go to standard output.
#pragma once

#include "driver/form_apply.h"
#include "run/run_state.h"

/// Reads the document that `commandLine` names, finds the party as an
/// editing run does, puts the document's members into it, lists the
/// changes as CHANGES does and, unless nothing changed or it is a dry run,
/// saves as QUIT saves. Returns the exit status: 0, or 10 after saying why.
ExitStatus applyPartyDocument(const ApplyLine& commandLine, RunState& state);
