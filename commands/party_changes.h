// What CHANGES lists: each slot whose member differs from the saved game as
// it was loaded, or was loaded in another slot. Each kind of change has one
// lister; a new kind of change is a new row of the listers' table.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "commands/party_edit.h"
#include "commands/stat_table.h"

/// One line, without its line feed, for each slot whose member has changed
/// or stands in another slot than it was loaded in, in slot order: "slot n
/// (was slot m): " and the changes, or "moved". None when nothing changed.
/// `shownStats` are the current member's stats at this moment.
std::vector<std::string> partyChanges(const PartyEdit& edit, const StatTable& shownStats);

/// Prints the lines of partyChanges on `out`, each with its line feed, or
/// "No changes" when there are none.
void printPartyChanges(std::FILE* out, const PartyEdit& edit, const StatTable& shownStats);
