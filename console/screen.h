// The screen of one character: the status line, the names, the 18 stats in
// pairs of current and maximum, and in expert mode the raw bit groups.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "edits/stat_table.h"
#include "records/character_record.h"

/// Prints the screen on `out`: the full form while commands come from the
/// keyboard (with the bit groups in expert mode), the short one for a script.
/// At a terminal the names line also shows the member's `slot`, the number
/// SWAP takes.
void drawCharacterScreen(std::FILE* out, const CharacterRecord& record, const StatTable& stats,
                         const std::string& statusLine, bool fromKeyboard, bool expertMode,
                         int32_t slot);
