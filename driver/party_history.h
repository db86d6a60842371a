// The history of saves as a run meets it: a copy of the file as it was
// kept after each save of the party, with a warning when none could be,
// and the --backups run that lists the copies.
#pragma once

#include <time.h>

#include <cstdio>
#include <optional>
#include <string>

#include "console/run_state.h"
#include "driver/file_failures.h"
#include "driver/form_backups.h"
#include "save/game_save.h"
#include "save/save_history.h"
#include "save/saved_game_file.h"
#include "records/party_place.h"

/// The words of `task`'s failure in the history folder below `home` (see
/// fileFailureText), shown on `stream`.
std::string historyFailureShown(FileTask task, const std::string& home, const HistoryCopy& failed,
                                std::FILE* stream);

/// Says on `err` what the history kept of the save of `saved` that came
/// to `outcome`: a copy that could not be made or a record that could not
/// be kept leaves the save as it is, and one warning says why; a copy
/// kept while the clock read earlier than the newest copy's time is said
/// too.
void tellKeptInHistory(const SavedGameFile& saved, const SaveOutcome& outcome, std::FILE* err);

/// A copy's time as the listing shows it: "YYYY-MM-DD HH:MM:SS +ZZZZ", in
/// local time.
std::string copyTimeShown(time_t when);

/// The record of the copy at `copyPath`, a path in the history folder.
std::optional<PartyPlace> copyPlaceOf(const std::string& copyPath);

/// The copies of the saved game `saved` (which need not exist), newest
/// first, as the listing numbers them from 1.
HistoryListing copiesOfSavedGame(const SavedGameFile& saved);

/// Lists the copies of the saved game that `commandLine` names, newest
/// first, numbered, one a line with the names of the party where a record
/// gives them and, as its listing says, what putting each back would change; says
/// so on standard error when there are none. Returns the exit status: 0,
/// or 10 after the load's message for a saved game that cannot be opened
/// (or whose party the name does not find), or after saying why the
/// history or the output failed.
ExitStatus printBackupList(const BackupsLine& commandLine, RunState& state);
