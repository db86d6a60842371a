// The history of saves as a run reads it: the copies of a saved game,
// newest first, with the times of their saves; the records of where the
// party was, in the saved game at its last save and in each copy; and the
// history folder's path for the messages. It makes nothing and changes
// nothing; what the history keeps at a save is the save's (game_save.h).
#pragma once

#include <optional>
#include <string>

#include "history/party_place_file.h"
#include "history/save_history.h"
#include "records/party_place.h"

/// The copies of the saved game at `realPath` (which need not exist) in
/// the history below the base folder for state `stateHome`, newest first,
/// as the listing numbers them from 1; none for a saved game whose path
/// cannot be known ("").
HistoryListing listSavedGameCopies(const std::string& stateHome, const std::string& realPath);

/// The record of the copy at `copyPath`, a path in the history folder
/// below `stateHome`, when it knows where the party is in the copy.
std::optional<PartyPlace> copyPlaceOf(const std::string& stateHome, const std::string& copyPath);

/// Whether the open file `game` holds what the copy at `copyPath` holds,
/// byte for byte, each read from its start; false where either cannot be
/// read.
bool holdsCopy(int game, const std::string& copyPath);
