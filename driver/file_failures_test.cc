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
    // Every case carries EIO, yet no load message may show a reason, and kNone must print nothing
    // even with an error number set.
    tellFileFailure(err.get(), FileTask::kLoad, "saves/game.sav", Failure{c.failed, EIO, nullptr});
    EXPECT_EQ(err.text(), c.said);
  }
}

// At a terminal the load's failures give their reason; a folder, a FIFO
// or a device is no regular file, whatever errno the open left.
TEST(FileFailures, AFailedLoadGivesItsReasonAtATerminal) {
  const struct {
    Failure failed;
    const char* said;
  } cases[] = {
      {{FailedStep::kOpen, ENOENT, nullptr},
       "ERROR: Could not open saved game file 'g.sav': No such file or directory\n"},
      {{FailedStep::kOpen, EISDIR, nullptr},
       "ERROR: Could not open saved game file 'g.sav': not a regular file\n"},
      {{FailedStep::kOpen, EINVAL, nullptr},
       "ERROR: Could not open saved game file 'g.sav': not a regular file\n"},
      {{FailedStep::kOpen, 0, nullptr}, "ERROR: Could not open saved game file 'g.sav'\n"},
      {{FailedStep::kRead, EIO, nullptr},
       "ERROR: Could not read saved game file 'g.sav': Input/output error\n"},
      {{FailedStep::kTooLarge, EFBIG, nullptr}, "ERROR: saved game file 'g.sav' is too large\n"},
  };
  for (const auto& c : cases) {
    testing_support::PseudoTerminal terminal;
    if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
    tellFileFailure(terminal.get(), FileTask::kLoad, "g.sav", c.failed);
    EXPECT_EQ(terminal.text(), c.said);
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
      {{FailedStep::kOpen, EACCES, nullptr, "saves"}, false, "ERROR: cannot restore 'x': ",
       "ERROR: cannot restore 'x': could not open output file 'saves/game.sav': the folder "
       "'saves' takes no new file (Permission denied)\n"},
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

// The history's failures name the history folder, and a folder at fault
// there before the reason; every step of theirs has the same words.
TEST(FileFailures, TheHistorysFailuresNameTheFolderAndTheOneAtFault) {
  const struct {
    FileTask task;
    Failure failed;
    const char* said;
  } cases[] = {
      {FileTask::kKeepCopy, {FailedStep::kOpen, EACCES},
       "could not keep a copy in '/s/tavrin/backups': Permission denied"},
      {FileTask::kKeepCopy, {FailedStep::kRefused, 0, "is writable by others", "/s/tavrin"},
       "could not keep a copy in '/s/tavrin/backups': '/s/tavrin' is writable by others"},
      {FileTask::kRecordPlace, {FailedStep::kWrite, ENOSPC},
       "could not record the party's place in '/s/tavrin/backups': No space left on device"},
      {FileTask::kReadHistory, {FailedStep::kRead, EIO},
       "could not read the history folder '/s/tavrin/backups': Input/output error"},
      {FileTask::kReadHistory, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    CapturedStream err;
    EXPECT_EQ(fileFailureText(c.task, "/s/tavrin/backups", c.failed, err.get()), c.said);
  }
}

}  // namespace
