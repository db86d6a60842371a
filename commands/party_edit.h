// The party as the edit loops see it for the whole run: the four members,
// the party as it was loaded, where each member was loaded, and each
// member's steps that UNDO takes back. The driver owns it; a swap moves a
// member's record, its steps and its loaded slot together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/character_record.h"
#include "records/party_extent.h"

/// One change that UNDO can take back: the member as it was before it.
struct UndoStep {
  CharacterRecord before;   // the whole record, its stats as they were at that moment
  std::string commandLine;  // upper-cased, as carried out
};

struct PartyEdit {
  Party party;                                    // the members as they are now
  Party loadedParty;                              // as decoded from the saved game
  int32_t loadedSlot[kPartySize];                 // where the member now in each slot was loaded
  std::vector<UndoStep> undoSteps[kPartySize];    // of the member in each slot, oldest first
  int32_t currentSlot;                            // whose edit loop runs
  int32_t bitsInFile = kPartyBits;                // of the party's bits; the rest lie past the end
};

/// Starts the edit of the party just decoded into `edit.party`: it is the
/// party as loaded, every member in its own slot, no steps, slot 0 current.
void startPartyEdit(PartyEdit& edit);

/// The member whose edit loop runs.
CharacterRecord& currentMember(PartyEdit& edit);

/// Exchanges the members of two slots with their steps and loaded slots.
void swapMembers(PartyEdit& edit, int32_t slot, int32_t other);

/// Remembers a step of the current member: `before` is the member as it was
/// before `commandLine` changed it.
void addUndoStep(PartyEdit& edit, const CharacterRecord& before, std::string_view commandLine);

/// Removes the current member's last step and returns it; none when there
/// is nothing left to undo.
std::optional<UndoStep> takeLastStep(PartyEdit& edit);
