#include "driver/party_save.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

SaveResult failed(Failure failure, bool previousInBackup = false) {
  SaveResult result;
  result.backupShown = "saves/game.bak";
  result.failure = failure;
  result.previousInBackup = previousInBackup;
  return result;
}

TEST(PartySave, WhatTheSaveCameToIsSaidInTheOrderItHappened) {
  SaveResult saved;
  saved.saved = true;
  SaveResult padded = saved;
  padded.paddedBits = 2;
  SaveResult paddedThenFailed = failed({FailedStep::kWrite, EFBIG, nullptr});
  paddedThenFailed.paddedBits = 1;
  const struct {
    SaveResult result;
    const char* said;
  } cases[] = {
      {saved, ""},
      {padded, "WARNING: adding 2 0-bits to end of file\n"},
      {failed({FailedStep::kOpen, ENOENT, nullptr}),
       "ERROR: could not open output file 'saves/game.sav': No such file or directory\n"},
      {paddedThenFailed,
       "WARNING: adding 1 0-bits to end of file\n"
       "ERROR: could not write output file 'saves/game.sav': File too large\n"},
      {failed({FailedStep::kBackup, ENOSPC, nullptr}),
       "ERROR: could not write output file 'saves/game.sav': backup 'saves/game.bak': No space "
       "left on device\n"},
      {failed({FailedStep::kWrite, EIO, nullptr}, true),
       "ERROR: could not write output file 'saves/game.sav': Input/output error; the previous "
       "file is in 'saves/game.bak'\n"},
      {failed({FailedStep::kWrite, 0, "the folder is append-only or immutable"}),
       "ERROR: could not write output file 'saves/game.sav': the folder is append-only or "
       "immutable\n"},
  };
  for (const auto& c : cases) {
    CapturedStream err;
    tellSaveOutcome(err.get(), "saves/game.sav", c.result);
    EXPECT_EQ(err.text(), c.said);
  }
}

}  // namespace
