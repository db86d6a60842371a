// The history of saves as a run meets it: a copy of the file as it was
// kept after each save of the party, with a warning when none could be,
// and the --backups run that lists the copies.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "commands/run_state.h"
#include "driver/startup.h"
#include "files/save_history.h"
#include "files/saved_game_file.h"
#include "records/party_place.h"

/// Keeps the backup that the save of `saved` just made in the history
/// folder, under the saved game's real path and the time now. A copy that
/// cannot be made leaves the save as it is: one warning on `err` says why.
/// Returns what came of it.
HistoryCopy keepSaveInHistory(const SavedGameFile& saved, std::FILE* err);

/// Keeps `saved` as the record of the last save of its saved game and,
/// when given, `copied` as the record of the history copy `copyName`. A
/// record that cannot be kept leaves the save as it is: one warning on
/// `err` says why.
void keepPartyPlaces(const PartyPlace& saved, const std::string& copyName,
                     const std::optional<PartyPlace>& copied, std::FILE* err);

/// Prints the full paths of the copies of the saved game that
/// `commandLine` names, newest first, one a line, and returns the exit
/// status: 0, or 10 after the load's message for a saved game that cannot
/// be opened, or after saying why the history or the output failed.
ExitStatus printBackupList(const CommandLine& commandLine, RunState& state);
