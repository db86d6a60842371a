// What CHANGES lists of a member besides its stats and bits, as an import
// can change them: its names (listed before the stats), its two small
// numbers and its tail (listed after the bits). Each lister appends one
// item for each difference between the member as it was loaded and as it
// is now.
#pragma once

#include <string>
#include <vector>

#include "records/character_record.h"

/// `first "%s" -> "%s"` and `second "%s" -> "%s"`, the names as the screen
/// shows them; a name counts as changed when any of its codes differs, also
/// one after a NUL.
void listNameChanges(const CharacterRecord& loaded, const CharacterRecord& now,
                     std::vector<std::string>& changes);

/// `small1 %d -> %d`, then `small2 %d -> %d`.
void listSmallChanges(const CharacterRecord& loaded, const CharacterRecord& now,
                      std::vector<std::string>& changes);

/// `tail changed` when any of its bits differs.
void listTailChange(const CharacterRecord& loaded, const CharacterRecord& now,
                    std::vector<std::string>& changes);
