// How a step on a file failed: the one way to fail below the driver.
//
// Every step that opens, reads, writes, locks, links or checks a file comes
// back with a Failure: none (step kNone) when it went through, else the step
// that failed, the system's reason (errno) where the system gave one, a
// cause in words (a static string) where no errno says it, and the subject:
// the path or folder that the message must name besides what its caller
// named. A step finding the fault in a folder it reached itself names that
// folder (a folder on the way to one of the program's own, the saved game's
// folder that took no new file); a step handed a path alone names that
// path; a step on descriptors, or on the saved game, whose messages name it
// as it was given, leaves the subject empty.
// One family for every file, the system's errno kept beside it: what the
// failure is called in a message is for the top to say, from the step and
// the task (the steps are the same for every file, the words are not).
#pragma once

#include <string>
#include <utility>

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
  kMissing,         // a folder on the way is not there, and was not to be made
  kChanged,         // the file is not the one it was: another, a changed one, or none
};

/// What failed, and why. True when something did.
struct Failure {
  FailedStep step = FailedStep::kNone;
  int error = 0;                // the system's reason (errno), or 0
  const char* cause = nullptr;  // the reason where it is none of the system's
  std::string subject;          // the path or folder the message names; "" for none
  Failure() = default;
  Failure(FailedStep failed, int errorNumber, const char* why = nullptr, std::string about = "")
      : step(failed), error(errorNumber), cause(why), subject(std::move(about)) {}
  explicit operator bool() const { return step != FailedStep::kNone; }
};

/// The step `step` failed for the reason errno gives now, on `subject`.
Failure failedWithErrno(FailedStep step, const std::string& subject = "");

/// The reason in words: the cause where one is given, else the system's
/// text for the errno.
const char* failureReason(const Failure& failure);
