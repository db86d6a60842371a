// What CHANGES lists: each slot whose member differs from the saved game as
// it was loaded, or was loaded in another slot, and how: each field that
// differs, in the order of the field table (the names, the stats, the bit
// groups, the small numbers, the tail), named as the table names it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "edits/party_edit.h"
#include "edits/stat_table.h"
#include "records/character_record.h"
#include "records/field_table.h"

/// Appends to `changes` how `field` of `now` differs from the member as it
/// was loaded, if it does: `first "%s" -> "%s"` for a name (as the screen
/// shows it; a name counts as changed when any of its codes differs, also
/// one after a NUL); "A 41 -> 88" for a stat and "small1 2 -> 0" for a small
/// number, with " (saved as 0)" after a value that does not fit its field; "S5 0 -> 1" for each bit of a group, or "S: 12 bits changed" when
/// more than four of its bits changed, as an import changes them; "tail
/// changed" when any bit of the tail differs.
void listFieldChange(const FieldNames& field, const CharacterRecord& loaded,
                     const CharacterRecord& now, std::vector<std::string>& changes);

/// Each change of `now` against `loaded`, as listFieldChange gives them,
/// field by field in the order of the field table; none when they are the same.
std::vector<std::string> memberChanges(const CharacterRecord& loaded, const CharacterRecord& now);

/// One line, without its line feed, for each slot whose member has changed
/// or stands in another slot than it was loaded in, in slot order: "slot n
/// (was slot m): " and the changes, or "moved". None when nothing changed.
/// `shownStats` are the current member's stats at this moment.
std::vector<std::string> partyChanges(const PartyEdit& edit, const StatTable& shownStats);

/// One line, without its line feed, for each slot whose member in `to`
/// differs from the one in the same slot of `from`, in slot order: "slot n: "
/// and the changes from `from` to `to`. Moves are not looked for: a member
/// in another slot is a change of every field that differs. None when the
/// parties are the same.
std::vector<std::string> partyDifferences(const Party& from, const Party& to);

/// Prints `lines` on `out`, each with its line feed and in caret notation
/// at a terminal, or "No changes" when there are none.
void printChangeLines(std::FILE* out, const std::vector<std::string>& lines);

/// Prints the lines of partyChanges on `out`, each with its line feed, or
/// "No changes" when there are none.
void printPartyChanges(std::FILE* out, const PartyEdit& edit, const StatTable& shownStats);
