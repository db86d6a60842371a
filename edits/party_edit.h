// The party as the edit loops see it for the whole run: the four members,
// the party as it was loaded, where each member was loaded, and each
// member's steps that UNDO takes back. The driver owns it; a swap moves a
// member's record, its steps and its loaded slot together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "edits/stat_table.h"
#include "records/character_record.h"
#include "records/party_extent.h"

/// As much of a step's command line as "Undone: " shows on the status line.
constexpr std::size_t kUndoLineCharacters = 71;

/// What a step changed, and so what UNDO puts back.
enum class UndoKind : uint8_t { kStat, kBit, kMember };

/// One change that UNDO can take back. It keeps only what the change
/// replaced and the start of its line: a run of many assignments must not
/// cost a whole record each.
struct UndoStep {
  UndoKind kind;
  uint8_t stat;       // kStat: the stat changed, 0 for A
  char group;         // kBit: the group's letter, S to W
  char oldBit;        // kBit: the bit character the bit held
  int32_t bitIndex;   // kBit: the bit's index in its group
  int32_t oldValue;   // kStat: the value the stat had
  std::unique_ptr<CharacterRecord> oldMember;  // kMember: the member, its stats as they stood
  uint8_t lineLength;                          // of `line`
  char line[kUndoLineCharacters];              // upper-cased, as carried out; not terminated
};

struct PartyEdit {
  Party party;                                    // the members as they are now
  Party loadedParty;                              // as decoded from the saved game
  int32_t loadedSlot[kPartySize];                 // where the member now in each slot was loaded
  std::deque<UndoStep> undoSteps[kPartySize];     // of the member in each slot, oldest first;
                                                  // a deque grows without room to spare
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

/// Remembers that `commandLine` changed stat `stat` of the current member
/// from `oldValue`.
void addStatStep(PartyEdit& edit, int stat, int32_t oldValue, std::string_view commandLine);

/// Remembers that `commandLine` changed bit `index` of group `group` of the
/// current member from the bit character `oldBit`.
void addBitStep(PartyEdit& edit, const BitGroup& group, int32_t index, char oldBit,
                std::string_view commandLine);

/// The step of a command that may have changed any of a member, IMPORT's:
/// `before` is the member as it was before `commandLine` changed it.
UndoStep memberStep(const CharacterRecord& before, std::string_view commandLine);

/// Remembers `step` as the current member's last step.
void addStep(PartyEdit& edit, UndoStep step);

/// Removes the current member's last step and returns it; none when there
/// is nothing left to undo.
std::optional<UndoStep> takeLastStep(PartyEdit& edit);

/// Puts back in `member` and its working `stats` what `step` changed.
void undoStep(const UndoStep& step, CharacterRecord& member, StatTable& stats);

/// The start of the step's command line that it keeps.
std::string_view stepLine(const UndoStep& step);
