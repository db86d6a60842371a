/*
 * Exercises the undo history of a party being edited: steps are recorded against whichever slot is
 * current, taken back newest first, and applied to a record and a working stat table. Each test
 * fills the four slots with distinguishable members and starts the edit. Where steps are undone,
 * they are applied to a separate copy of a member, so the party inside the edit stays unchanged as
 * the reference.
 */
#include "edits/party_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/record_fixture.h"

namespace {

// Four members whose health tells them apart: 100, 200, 300 and 400.
void fillParty(PartyEdit& edit) {
  for (int slot = 0; slot < kPartySize; ++slot)
    edit.party.slots[slot] = testing_support::testRecord({.firstStat = 100 * (slot + 1)});
  // Must follow the filling of the slots, because the start takes what they hold now as the party
  // as loaded.
  startPartyEdit(edit);
}

TEST(PartyEdit, StartsAsLoadedWithoutSteps) {
  PartyEdit edit;
  fillParty(edit);
  // A step and a current slot other than 0 give the second start something to clear.
  addStep(edit, memberStep(edit.party.slots[0], "A=1"));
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
  CharacterRecord before = edit.party.slots[0];
  // No slot has health 7, so the checks at the end can be met only by the record kept in the
  // import's step.
  before.health = 7;
  addStep(edit, memberStep(before, "IMPORT A.JSON"));
  addStatStep(edit, 0, 100, "A=5");
  addBitStep(edit, *bitGroupOf('S'), 1, '0', "BIT S1 1");
  edit.currentSlot = 1;
  // Slot 1 has no steps of its own, although slot 0 holds three at this point.
  EXPECT_FALSE(takeLastStep(edit));
  edit.currentSlot = 0;
  std::vector<std::string> lines;
  // Starts from slot 1's member, so that every value put back is a visible change: stat A goes
  // from 200 to 100 with the step of A=5, then to 7 with the import's.
  CharacterRecord member = edit.party.slots[1];
  StatTable stats = statsOf(member);
  while (std::optional<UndoStep> step = takeLastStep(edit)) {
    lines.emplace_back(stepLine(*step));
    undoStep(*step, member, stats);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"BIT S1 1", "A=5", "IMPORT A.JSON"}));
  // The import's step, the oldest, put back the whole member.
  EXPECT_EQ(std::memcmp(&member, &before, sizeof member), 0);
  EXPECT_EQ(stats.values[0], 7);
}

// 200,000 assignments in one run must not cost a whole record each.
TEST(PartyEdit, AStepKeepsOnlyWhatItChanged) {
  EXPECT_LE(sizeof(UndoStep), 128u);
  PartyEdit edit;
  fillParty(edit);
  CharacterRecord member = edit.party.slots[0];
  StatTable stats = statsOf(member);
  // 102 characters, more than the 71 that a step keeps.
  const std::string longLine = "A=" + std::string(100, '1');
  // The old value has to be read before the next line overwrites it, since the step is all that
  // undo has to go by.
  addStatStep(edit, 2, stats.values[2], longLine);
  stats.values[2] = 9;
  addBitStep(edit, *bitGroupOf('W'), 63, member.bitsF4[63], "BIT W63 1");
  member.bitsF4[63] = '1';
  // Changes no step knows of stay: each step puts back its own change only.
  stats.values[0] = 55;
  member.bitsF4[0] = '1';

  std::optional<UndoStep> bit = takeLastStep(edit);
  ASSERT_TRUE(bit);
  EXPECT_FALSE(bit->oldMember);
  undoStep(*bit, member, stats);
  EXPECT_EQ(member.bitsF4[63], '0');
  EXPECT_EQ(member.bitsF4[0], '1');
  EXPECT_EQ(stats.values[2], 9);

  std::optional<UndoStep> stat = takeLastStep(edit);
  ASSERT_TRUE(stat);
  EXPECT_FALSE(stat->oldMember);
  EXPECT_EQ(stepLine(*stat), longLine.substr(0, 71));  // all that "Undone: " shows of it
  undoStep(*stat, member, stats);
  // Only the copies were edited, so the record in the slot still gives the value from before the
  // change.
  EXPECT_EQ(stats.values[2], statsOf(edit.party.slots[0]).values[2]);
  EXPECT_EQ(stats.values[0], 55);
}

TEST(PartyEdit, SwapMovesRecordStepsAndLoadedSlotTogether) {
  PartyEdit edit;
  fillParty(edit);
  addStep(edit, memberStep(edit.party.slots[0], "A=1"));
  // The loaded slots 0, 1, 2, 3 become 2, 1, 0, 3 and then 2, 1, 3, 0, so the member loaded in
  // slot 0 ends in slot 3 and its one step with it.
  swapMembers(edit, 0, 2);
  swapMembers(edit, 2, 3);
  const int32_t loaded[kPartySize] = {2, 1, 3, 0};
  for (int slot = 0; slot < kPartySize; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(edit.loadedSlot[slot], loaded[slot]);
    EXPECT_EQ(edit.party.slots[slot].health, 100 * (loaded[slot] + 1));
    EXPECT_EQ(edit.undoSteps[slot].size(), slot == 3 ? 1u : 0u);
    // The party as loaded stays where it was.
    EXPECT_EQ(edit.loadedParty.slots[slot].health, 100 * (slot + 1));
  }
}

}  // namespace
