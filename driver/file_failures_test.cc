#include "driver/file_failures.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

TEST(FileFailures, EachStepOfAFailedLoadHasItsMessage) {
  const struct {
    FailedStep failed;
    const char* said;
  } cases[] = {
      {FailedStep::kNone, ""},
      {FailedStep::kOpen, "ERROR: Could not open saved game file 'saves/game.sav'\n"},
      {FailedStep::kTooLarge, "ERROR: saved game file 'saves/game.sav' is too large\n"},
      {FailedStep::kNoMemory, "ERROR: Could not allocate memory for internal strutures\n"},
      {FailedStep::kNoMemoryForData, "ERROR: Could not allocate memory to unpack saved game\n"},
      {FailedStep::kRead, "ERROR: Could not read saved game file 'saves/game.sav'\n"},
  };
  for (const auto& c : cases) {
    CapturedStream err;
    tellFileFailure(err.get(), FileTask::kLoad, "saves/game.sav", Failure{c.failed, EIO, nullptr});
    EXPECT_EQ(err.text(), c.said);
  }
}

// The refusals before a save and the failures of its steps, after the lead
// the caller gives.
TEST(FileFailures, EachStepOfAFailedSaveHasItsMessage) {
  const struct {
    Failure failed;
    bool previousInBackup;
    const char* lead;
    const char* said;
  } cases[] = {
      {{FailedStep::kNotRegular, 0, nullptr}, false, kErrorLead,
       "ERROR: saved game file 'saves/game.sav' is no longer a regular file; not written\n"},
      {{FailedStep::kLockBusy, EAGAIN, nullptr}, false, "ERROR: cannot restore 'x': ",
       "ERROR: cannot restore 'x': another save of 'saves/game.sav' is under way; not written\n"},
      {{FailedStep::kReadLocked, EAGAIN, nullptr}, false, kErrorLead,
       "ERROR: another program holds a read lock on 'saves/game.sav'; not written\n"},
      {{FailedStep::kOpen, EACCES, nullptr}, false, kErrorLead,
       "ERROR: could not open output file 'saves/game.sav': Permission denied\n"},
      {{FailedStep::kBackup, ENOSPC, nullptr}, false, kErrorLead,
       "ERROR: could not write output file 'saves/game.sav': backup 'saves/game.bak': No space "
       "left on device\n"},
      {{FailedStep::kWrite, EIO, nullptr}, true, kErrorLead,
       "ERROR: could not write output file 'saves/game.sav': Input/output error; the previous "
       "file is in 'saves/game.bak'\n"},
  };
  for (const auto& c : cases) {
    CapturedStream err;
    tellFileFailure(err.get(), FileTask::kSave, "saves/game.sav", c.failed,
                    SaveLeft{"saves/game.bak", c.previousInBackup}, c.lead);
    EXPECT_EQ(err.text(), c.said);
  }
}

}  // namespace
