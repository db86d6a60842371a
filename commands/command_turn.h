// What a command sees of the edit loop it runs in: the run, the party, the
// record on the screen, its working stats, the command line being carried
// out (upper-cased and as typed) and the status line for the next screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "edits/party_edit.h"
#include "edits/stat_table.h"
#include "records/character_record.h"
#include "run/run_state.h"

/// The longest status line; longer messages are cut to it.
constexpr std::size_t kMaxStatusLine = 79;

struct CommandTurn {
  RunState& state;
  PartyEdit& party;
  CharacterRecord& record;  // the current member of the party
  StatTable& stats;
  std::string& statusLine;
  std::string_view line;            // the whole command line, upper-cased
  std::string_view typedLine = {};  // the command line as read, before upper-casing
};

/// The member on the screen with its stats as they stand at this moment.
CharacterRecord memberAsShown(const CommandTurn& turn);

/// Sets the status line to `text`, cut to kMaxStatusLine characters.
void setStatus(std::string& statusLine, std::string text);
