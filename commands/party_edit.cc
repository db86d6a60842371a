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
  std::swap(edit.party.slots[slot], edit.party.slots[other]);
  std::swap(edit.loadedSlot[slot], edit.loadedSlot[other]);
  std::swap(edit.undoSteps[slot], edit.undoSteps[other]);
}

void addUndoStep(PartyEdit& edit, const CharacterRecord& before, std::string_view commandLine) {
  edit.undoSteps[edit.currentSlot].push_back({before, std::string(commandLine)});
}

std::optional<UndoStep> takeLastStep(PartyEdit& edit) {
  std::vector<UndoStep>& steps = edit.undoSteps[edit.currentSlot];
  if (steps.empty()) return std::nullopt;
  UndoStep last = std::move(steps.back());
  steps.pop_back();
  return last;
}
