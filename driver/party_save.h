// Writing the edited party back at QUIT: the check that the saved game is
// still the file that was loaded, the members encoded over their records,
// and the save with its backup. Every save of the party goes through here,
// with the saved game open for writing and under the lock that keeps two
// saves of it apart.
#pragma once

#include <cstdio>
#include <string>

#include "edits/party_edit.h"
#include "console/run_state.h"
#include "driver/file_failures.h"
#include "driver/party_load.h"
#include "save/write_back.h"

/// What a save of the party came to.
enum class PartySave {
  kSaved,       // the party is in the saved game, the previous file in the backup
  kNotWritten,  // nothing was written, or the save failed; the messages said why
  kChanged,     // refused, unsaid, for a saved game changed since it was loaded
};

/// What a save does with a saved game that another program has changed
/// since it was loaded.
enum class IfChanged {
  kWarnOnce,  // says so and writes nothing; the next save writes over it
  kRefuse,    // says nothing and writes nothing: the caller tells why
};

/// Says on `err` what the save of `path` came to, in the order it
/// happened, when there is anything to say: the 0-bits that ended the file
/// on a whole byte, then `errorLead`, what failed, the path, and the reason.
void tellSaveOutcome(std::FILE* err, const std::string& path, const SaveResult& saved,
                     const std::string& errorLead = kErrorLead);

/// Encodes the members of `edit` into the loaded image and saves it over
/// the loaded file. A saved game changed by another program since the load
/// is written over only at the second try (`warnedOfChange` remembers the
/// first), or never with IfChanged::kRefuse; one that is no longer a
/// regular file never is, nor one this run may not write. The check is
/// made again once the saved game's lock is held; a lock that another save
/// keeps for 10 seconds means nothing is written.
PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange, IfChanged ifChanged = IfChanged::kWarnOnce);

/// Saves the image of `loaded` whole over its saved game, as saveParty
/// saves but with no party to encode: the lock, the change check (a saved
/// game that was missing must still be missing), the backup and the
/// history copy of the file it replaces. Each message of a save that
/// fails begins with `errorLead`. Returns kChanged, unsaid, for a saved
/// game changed since it was loaded; the name of the history copy kept
/// goes to `copyName` ("" for none).
PartySave saveWholeImage(LoadedParty& loaded, RunState& state, const std::string& errorLead,
                         std::string& copyName);
