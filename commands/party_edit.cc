/*
 * Keeps members, their loaded slots and their undo steps in arrays that share the slot as index.
 * startPartyEdit sets them up once the party is decoded. The add functions push a step for the
 * current slot, takeLastStep pops it and undoStep applies it.
 */
#include "commands/party_edit.h"

#include <utility>

void startPartyEdit(PartyEdit& edit) {
  edit.loadedParty = edit.party;
  for (int32_t slot = 0; slot < kPartySize; ++slot) {
    edit.loadedSlot[slot] = slot;
    edit.undoSteps[slot].clear();
  }
  edit.currentSlot = 0;
}

CharacterRecord& currentMember(PartyEdit& edit) { return edit.party.slots[edit.currentSlot]; }

void swapMembers(PartyEdit& edit, int32_t slot, int32_t other) {
  // loadedParty stays unswapped, since loadedSlot is the index into it.
  std::swap(edit.party.slots[slot], edit.party.slots[other]);
  std::swap(edit.loadedSlot[slot], edit.loadedSlot[other]);
  std::swap(edit.undoSteps[slot], edit.undoSteps[other]);
}

namespace {

// A step of the current member, as far as the line goes.
UndoStep& newStep(PartyEdit& edit, UndoKind kind, std::string_view commandLine) {
  UndoStep& step = edit.undoSteps[edit.currentSlot].emplace_back();
  step.kind = kind;
  std::string_view kept = commandLine.substr(0, kUndoLineCharacters);
  // The length takes one byte, and stepLine relies on it instead of a terminator.
  step.lineLength = static_cast<uint8_t>(kept.size());
  kept.copy(step.line, kept.size());
  return step;
}

}  // namespace

void addStatStep(PartyEdit& edit, int stat, int32_t oldValue, std::string_view commandLine) {
  UndoStep& step = newStep(edit, UndoKind::kStat, commandLine);
  step.stat = static_cast<uint8_t>(stat);
  step.oldValue = oldValue;
}

void addBitStep(PartyEdit& edit, const BitGroup& group, int32_t index, char oldBit,
                std::string_view commandLine) {
  UndoStep& step = newStep(edit, UndoKind::kBit, commandLine);
  step.group = group.letter;
  step.bitIndex = index;
  step.oldBit = oldBit;
}

// The stats in `before` must be up to date, because undoStep refills the table from them.
void addUndoStep(PartyEdit& edit, const CharacterRecord& before, std::string_view commandLine) {
  newStep(edit, UndoKind::kMember, commandLine).oldMember =
      std::make_unique<CharacterRecord>(before);
}

std::optional<UndoStep> takeLastStep(PartyEdit& edit) {
  std::deque<UndoStep>& steps = edit.undoSteps[edit.currentSlot];
  if (steps.empty()) return std::nullopt;
  // Moved out first, as pop_back destroys the element.
  UndoStep last = std::move(steps.back());
  steps.pop_back();
  return last;
}

void undoStep(const UndoStep& step, CharacterRecord& member, StatTable& stats) {
  switch (step.kind) {
    case UndoKind::kStat:
      stats.values[step.stat] = step.oldValue;
      break;
    case UndoKind::kBit:
      bitGroupBits(member, *bitGroupOf(step.group))[step.bitIndex] = step.oldBit;
      break;
    case UndoKind::kMember:
      member = *step.oldMember;
      // Without this the table would keep the later stats beside the restored record.
      stats = statsOf(member);
      break;
  }
}

// The view points into the step and is valid only while that lives.
std::string_view stepLine(const UndoStep& step) { return {step.line, step.lineLength}; }
