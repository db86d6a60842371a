// How a step on a file failed: the one way to fail below the driver.
//
// Every step that opens, reads, writes or locks a file comes back with a
// Failure: none (step kNone) when it went through, else the step that failed,
// the system's reason (errno) where the system gave one, and a cause in
// words (a static string) where no errno says it. What the failure is
// called in a message is for the caller to say: the steps are the same for
// every file, the words are not.
#pragma once

/// The step of a file's handling that failed.
enum class FailedStep {
  kNone,            // none failed
  kOpen,            // the file could not be opened or made
  kNotRegular,      // the name holds something that is no regular file
  kTooLarge,        // the file is too large to be taken in whole
  kNoMemory,        // no memory for what would hold it
  kNoMemoryForData, // no memory for its contents
  kRead,            // a read failed, or the file changed size meanwhile
  kWrite,           // a write, a sync or a rename failed
  kBackup,          // the backup beside it could not be made
  kLockBusy,        // another run held its lock for the whole wait
  kReadLocked,      // another program held a read lock on it for the whole wait
  kRefused,         // what stands there is not as it must be: the cause says how
};

/// What failed, and why. True when something did.
struct Failure {
  FailedStep step = FailedStep::kNone;
  int error = 0;                // the system's reason (errno), or 0
  const char* cause = nullptr;  // the reason where it is none of the system's
  explicit operator bool() const { return step != FailedStep::kNone; }
};

/// The step `step` failed for the reason errno gives now.
Failure failedWithErrno(FailedStep step);

/// The reason in words: the cause where one is given, else the system's
/// text for the errno.
const char* failureReason(const Failure& failure);
