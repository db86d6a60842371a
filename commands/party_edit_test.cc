/*
 * Exercises the party's bookkeeping without an edit loop: the start, the undo steps of each slot
 * and the swap. Health serves as the mark by which a member is recognized after it has moved.
 */
#include "commands/party_edit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/record_fixture.h"

namespace {

// Four members whose health tells them apart: 100, 200, 300 and 400.
void fillParty(PartyEdit& edit) {
  for (int slot = 0; slot < kPartySize; ++slot)
    edit.party.slots[slot] = testing_support::testRecord({.firstStat = 100 * (slot + 1)});
  // Comes after the filling, because it copies the party as the loaded one.
  startPartyEdit(edit);
}

TEST(PartyEdit, StartsAsLoadedWithoutSteps) {
  PartyEdit edit;
  fillParty(edit);
  addUndoStep(edit, edit.party.slots[0], "A=1");
  edit.currentSlot = 3;
  startPartyEdit(edit);  // a second start forgets the first
  EXPECT_EQ(edit.currentSlot, 0);
  for (int slot = 0; slot < kPartySize; ++slot) {
    EXPECT_EQ(edit.loadedSlot[slot], slot);
    EXPECT_TRUE(edit.undoSteps[slot].empty());
    EXPECT_EQ(std::memcmp(&edit.loadedParty.slots[slot], &edit.party.slots[slot],
                          sizeof(CharacterRecord)), 0);
  }
  EXPECT_EQ(&currentMember(edit), &edit.party.slots[0]);
}

TEST(PartyEdit, StepsBelongToTheCurrentMemberAndComeBackLastFirst) {
  PartyEdit edit;
  fillParty(edit);
  CharacterRecord first = edit.party.slots[0];
  addUndoStep(edit, first, "A=5");
  // Changes only the local copy; the step added before must still hold health 100.
  first.health = 5;
  addUndoStep(edit, first, "BIT S1 1");
  edit.currentSlot = 1;
  // Slot 1 has no steps of its own, and those of slot 0 must not show up here.
  EXPECT_FALSE(takeLastStep(edit));
  edit.currentSlot = 0;
  std::optional<UndoStep> step = takeLastStep(edit);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->commandLine, "BIT S1 1");
  EXPECT_EQ(step->before.health, 5);
  step = takeLastStep(edit);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->commandLine, "A=5");
  EXPECT_EQ(step->before.health, 100);
  EXPECT_FALSE(takeLastStep(edit));
}

TEST(PartyEdit, SwapMovesRecordStepsAndLoadedSlotTogether) {
  PartyEdit edit;
  fillParty(edit);
  addUndoStep(edit, edit.party.slots[0], "A=1");
  swapMembers(edit, 0, 2);
  swapMembers(edit, 2, 3);
  // The first swap turns 0 1 2 3 into 2 1 0 3, the second into 2 1 3 0.
  const int32_t loaded[kPartySize] = {2, 1, 3, 0};
  for (int slot = 0; slot < kPartySize; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(edit.loadedSlot[slot], loaded[slot]);
    EXPECT_EQ(edit.party.slots[slot].health, 100 * (loaded[slot] + 1));
    // The single step was added in slot 0 and has followed its member by way of slot 2 to slot 3.
    EXPECT_EQ(edit.undoSteps[slot].size(), slot == 3 ? 1u : 0u);
    // The party as loaded stays where it was.
    EXPECT_EQ(edit.loadedParty.slots[slot].health, 100 * (slot + 1));
  }
}

}  // namespace
