// The record of where a save left the party, as a run meets it: read when
// the party is looked for, kept beside the history after each save.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "files/saved_game_file.h"
#include "records/party_place.h"

/// The saved game's real path, as its history and its records name it; ""
/// when it cannot be known.
std::string savedGameRealPath(const SavedGameFile& saved);

/// The record of the last save of the saved game at `realPath`, when there
/// is one that reads back whole.
std::optional<PartyPlace> readLastSavePlace(const std::string& realPath);

/// Keeps `saved` as the record of the last save of its saved game and,
/// when given, `copied` as the record of the history copy `copyName`. One
/// warning on `err` says why a record could not be kept.
void keepPartyPlaces(const PartyPlace& saved, const std::string& copyName,
                     const std::optional<PartyPlace>& copied, std::FILE* err);
