// Finding and decoding the party in a saved game: the start of an editing
// run and the whole of a --json run, with the same messages for both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bits/bit_image.h"
#include "driver/command_line.h"
#include "edits/party_edit.h"
#include "records/party_place.h"
#include "run/run_state.h"
#include "saved_game/saved_game_load.h"

/// A saved game's party as decoded from it.
struct LoadedParty {
  BitImageHandle image;              // the saved game, which the party is written back into
  SavedGameFile saved;               // which file was loaded, and the folder that holds it
  int32_t leaderPosition = 0;        // the first bit of the leader's record
  std::string leaderPattern;         // the bit characters of the name it was found by
  std::unique_ptr<PartyEdit> edit;   // the four members, slot 0 the leader, as loaded
  PartyPlace placeAsLoaded;          // the party's place in the file as loaded
};

/// Whether a first name can be typed as it is shown: printable ASCII only.
bool typableName(const std::string& name);

/// A sink that prints the notes of the image and the records as they
/// arise, each on its own line: traces on `state.out`, errors on
/// `state.err`. `state` must outlive it.
NoteSink printedNotes(RunState& state);

/// Whether the run that loads the party may save it.
enum class LoadFor {
  kReading,  // never saved: --json, --diff, --backups
  kSaving,   // saved at its end, as QUIT and --apply save
};

/// Loads the saved game that `commandLine` names, finds its leader and
/// decodes the four members back to back from there; notes in `state`
/// which file the saved game is. A party that the last save of the file
/// recorded, holding the name given, opens where that save left it, with a
/// note on `state.err` when the search would have found the name
/// elsewhere. A run that may save (LoadFor::kSaving) also needs room for
/// the backup's name, which is checked right after the load. False after
/// printing why the run cannot go on.
bool loadParty(const PartyLine& commandLine, RunState& state, LoadFor use, LoadedParty& loaded);
