/*
 * Checks the exact text, newline included, that a failed load prints for each listed step, using
 * one fixed path.
 */
#include "driver/party_load.h"

#include <gtest/gtest.h>

#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

TEST(PartyLoad, EachStepOfAFailedLoadHasItsMessage) {
  const struct {
    LoadStep failed;
    const char* said;
  } cases[] = {
      {LoadStep::kNone, ""},
      {LoadStep::kOpen, "ERROR: Could not open saved game file 'saves/game.sav'\n"},
      {LoadStep::kTooLarge, "ERROR: saved game file 'saves/game.sav' is too large\n"},
      {LoadStep::kNoStructures, "ERROR: Could not allocate memory for internal strutures\n"},
      {LoadStep::kNoBits, "ERROR: Could not allocate memory to unpack saved game\n"},
      {LoadStep::kRead, "ERROR: Could not read saved game file 'saves/game.sav'\n"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps one message out of the next comparison; kNone must leave
    // it empty.
    CapturedStream err;
    tellLoadFailure(err.get(), "saves/game.sav", c.failed);
    EXPECT_EQ(err.text(), c.said);
  }
}

}  // namespace
