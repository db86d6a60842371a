// The --diff form: tavrin --diff <oldfile> <newfile> <charname>
// [newcharname].
#pragma once

#include "driver/command_line.h"
#include "driver/forms.h"
#include "run/run_state.h"

/// The words of a --diff run: the two saved games and the party in each.
struct DiffLine {
  PartyLine oldGame;
  PartyLine newGame;  // found by the old game's name when it has none of its own
};

/// <oldfile> <newfile> <charname> [<newcharname>]; false after saying why
/// the run cannot go on.
bool readDiffLine(FormWords given, RunState& state, DiffLine& line);
