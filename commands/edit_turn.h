// What a command sees of the edit loop it runs in: the run, the record on
// the screen, its working stats, the status line for the next screen and
// the command line as it was typed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "commands/run_state.h"
#include "commands/stat_table.h"
#include "records/character_record.h"

/// The longest status line; longer messages are cut to it.
constexpr std::size_t kMaxStatusLine = 79;

struct EditTurn {
  RunState& state;
  CharacterRecord& record;
  StatTable& stats;
  std::string& statusLine;
  std::string_view typedLine = {};  // the command line as read, before upper-casing
};

/// Sets the status line to `text`, cut to kMaxStatusLine characters.
void setStatus(std::string& statusLine, std::string text);
