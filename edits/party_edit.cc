#include "edits/party_edit.h"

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
  std::swap(edit.party.slots[slot], edit.party.slots[other]);
  std::swap(edit.loadedSlot[slot], edit.loadedSlot[other]);
  std::swap(edit.undoSteps[slot], edit.undoSteps[other]);
}

namespace {

// A step of the kind with as much of the line as it keeps.
UndoStep newStep(UndoKind kind, std::string_view commandLine) {
  UndoStep step{};
  step.kind = kind;
  std::string_view kept = commandLine.substr(0, kUndoLineCharacters);
  step.lineLength = static_cast<uint8_t>(kept.size());
  kept.copy(step.line, kept.size());
  return step;
}

}  // namespace

void addStep(PartyEdit& edit, UndoStep step) {
  edit.undoSteps[edit.currentSlot].push_back(std::move(step));
}

void addStatStep(PartyEdit& edit, int stat, int32_t oldValue, std::string_view commandLine) {
  UndoStep step = newStep(UndoKind::kStat, commandLine);
  step.stat = static_cast<uint8_t>(stat);
  step.oldValue = oldValue;
  addStep(edit, std::move(step));
}

void addBitStep(PartyEdit& edit, const BitGroup& group, int32_t index, char oldBit,
                std::string_view commandLine) {
  UndoStep step = newStep(UndoKind::kBit, commandLine);
  step.group = group.letter;
  step.bitIndex = index;
  step.oldBit = oldBit;
  addStep(edit, std::move(step));
}

UndoStep memberStep(const CharacterRecord& before, std::string_view commandLine) {
  UndoStep step = newStep(UndoKind::kMember, commandLine);
  step.oldMember = std::make_unique<CharacterRecord>(before);
  return step;
}

std::optional<UndoStep> takeLastStep(PartyEdit& edit) {
  std::deque<UndoStep>& steps = edit.undoSteps[edit.currentSlot];
  if (steps.empty()) return std::nullopt;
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
      stats = statsOf(member);
      break;
  }
}

std::string_view stepLine(const UndoStep& step) { return {step.line, step.lineLength}; }
