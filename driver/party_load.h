// Finding and decoding the party in a saved game: the start of an editing
// run and the whole of a --json run, with the same messages for both.
#pragma once

#include <cstdint>
#include <memory>

#include "bitimage/bit_image.h"
#include "commands/run_state.h"
#include "driver/startup.h"
#include "records/character_record.h"

/// A saved game's party as decoded from it.
struct LoadedParty {
  BitImageHandle image;          // the saved game, which the party is written back into
  int32_t leaderPosition = 0;    // the first bit of the leader's record
  std::unique_ptr<Party> party;  // the four members, slot 0 the leader
};

/// Loads the saved game that `commandLine` names, finds its leader and
/// decodes the four members back to back from there; notes in `state`
/// which file the saved game is. False after printing why the run cannot
/// go on.
bool loadParty(const CommandLine& commandLine, RunState& state, LoadedParty& loaded);
