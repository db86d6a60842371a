// Writing the edited party back at QUIT, and a copy of the history back
// over the saved game: the save held at its door (saved_game/game_save.h), the
// party encoded into the image while it is held, the save committed, and
// what it came to told, the history's part too. Every save of the party
// goes through here, and every word of one is said here.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "driver/file_failures.h"
#include "driver/party_load.h"
#include "edits/party_edit.h"
#include "records/party_place.h"
#include "run/run_state.h"
#include "saved_game/game_save.h"

/// What a save of the party came to.
enum class PartySave {
  kSaved,       // the party is in the saved game, the previous file in the backup
  kNotWritten,  // nothing was written, or the save failed; the messages said why
  kChanged,     // refused, unsaid, for a saved game changed since it was loaded
};

/// Says on `err` what stopped the save of `path` that came to `outcome`,
/// in the order it happened, when there is anything to say: the 0-bits
/// that ended the file on a whole byte, then `errorLead`, what failed, the
/// path (or the history folder, for the copy kept before the write), and
/// the reason. A saved game changed since it was loaded is not said here.
void tellSaveOutcome(std::FILE* err, const std::string& path, const SaveOutcome& outcome,
                     const std::string& errorLead = kErrorLead);

/// Encodes the members of `edit` into the loaded image and saves it over
/// the loaded file, then says what came of it. A saved game changed by
/// another program since the load is written over only at the second try
/// (`warnedOfChange` remembers the first), or never with IfChanged::kRefuse;
/// one that is no longer a regular file never is, nor one this run may not
/// write. The check is made again once the saved game's lock is held; a
/// lock that another save keeps for the world's wait (10 seconds in a run)
/// means nothing is written.
PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange, IfChanged ifChanged = IfChanged::kWarnOnce);

/// Saves the image of `loaded` whole over its saved game, as saveParty
/// saves but with no party to encode: the lock, the change check (a saved
/// game that was missing must still be missing), the backup and the
/// history copy of the file it replaces, then the records: `placeSaved` as
/// the save's, and `placeAsLoaded` as the copy's. The file it replaces is
/// kept in the history before anything is written, and where it cannot
/// be, nothing is; no copy is thinned out until the save is done.
/// Each message on `err` of a save that fails begins with `errorLead`.
/// Returns kChanged, unsaid, for a saved game changed since it was loaded.
PartySave saveWholeImage(LoadedParty& loaded, const SaveWorld& world,
                         const std::string& errorLead,
                         const std::optional<PartyPlace>& placeSaved,
                         const std::optional<PartyPlace>& placeAsLoaded, std::FILE* err);
