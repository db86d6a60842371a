// The record of where a save left the party, as a run meets it when it
// looks for the party. The records are kept with the history of saves
// (history_reading.h).
#pragma once

#include <optional>
#include <string>

#include "records/party_place.h"

/// The record of the last save of the saved game at `realPath`, in the
/// history below the base folder for state `stateHome`, when there is one
/// of that path that reads back whole and knows where the party is.
std::optional<PartyPlace> readLastSavePlace(const std::string& stateHome,
                                            const std::string& realPath);

/// The record of the history copy named `copyName`, when there is one that
/// reads back whole and knows where the party is in the copy.
std::optional<PartyPlace> readCopyPlace(const std::string& stateHome, const std::string& copyName);

/// The same, also where it knows only which saved game the copy is of.
std::optional<PartyPlace> readCopyRecord(const std::string& stateHome,
                                         const std::string& copyName);
