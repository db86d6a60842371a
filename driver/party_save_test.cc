#include "driver/party_save.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <utility>

#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

SaveOutcome failed(Failure failure, bool previousInBackup = false) {
  SaveOutcome outcome;
  outcome.backupShown = "saves/game.bak";
  outcome.stopped = failure;
  outcome.previousInBackup = previousInBackup;
  return outcome;
}

TEST(PartySave, WhatTheSaveCameToIsSaidInTheOrderItHappened) {
  SaveOutcome saved;
  saved.backupShown = "saves/game.bak";
  saved.previousInBackup = true;
  SaveOutcome padded;
  padded.paddedBits = 2;
  SaveOutcome paddedThenFailed = failed({FailedStep::kWrite, EFBIG, nullptr});
  paddedThenFailed.paddedBits = 1;
  // The copy kept before the write names the history folder, and no backup.
  SaveOutcome copyFirstFailed = failed({FailedStep::kOpen, EACCES, nullptr}, true);
  copyFirstFailed.part = SavePart::kCopyFirst;
  copyFirstFailed.historyFolder = "/s/tavrin/backups";
  const struct {
    SaveOutcome outcome;
    const char* said;
  } cases[] = {
      {std::move(saved), ""},
      {std::move(padded), "WARNING: adding 2 0-bits to end of file\n"},
      {failed({FailedStep::kOpen, ENOENT, nullptr}),
       "ERROR: could not open output file 'saves/game.sav': No such file or directory\n"},
      {std::move(paddedThenFailed),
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
      {std::move(copyFirstFailed), "ERROR: could not keep a copy in '/s/tavrin/backups': Permission denied\n"},
  };
  for (const auto& c : cases) {
    CapturedStream err;
    tellSaveOutcome(err.get(), "saves/game.sav", c.outcome);
    EXPECT_EQ(err.text(), c.said);
  }
}

}  // namespace
