/*
 * Expects slots 0 to 3 to survive the trip through a swap outcome, and no slot from the other
 * outcomes or from slots 4 and -1.
 */
#include "commands/edit_outcome.h"

#include <gtest/gtest.h>

namespace {

TEST(EditOutcome, SwapsCodeTheirSlotAndNothingElseReadsAsOne) {
  for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(swapSlot(swapOutcome(slot), 4), slot);
  for (EditOutcome other : {kOutcomeQuit, kOutcomeAbort, kOutcomeNext, kOutcomePrevious,
                            kOutcomeStay, kOutcomeEndOfInput, swapOutcome(4), swapOutcome(-1)})
    EXPECT_EQ(swapSlot(other, 4), std::nullopt) << other;
}

}  // namespace
