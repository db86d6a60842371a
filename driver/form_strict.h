// The --strict form: tavrin --strict <filename> <charname> <scriptname>
// [-debug] [--dry-run], the editing form's words with a script always, run
// as the editing form runs them but ended by the script's first error.
#pragma once

#include "driver/form_edit.h"
#include "driver/forms.h"
#include "run/run_state.h"

/// Reads the words as the editing form does, after the banner, into a
/// strict `line`; an option of this form in the script's place is named
/// rather than looked for as a script. False after saying why the run
/// cannot go on.
bool readStrictLine(FormWords given, RunState& state, EditLine& line);
