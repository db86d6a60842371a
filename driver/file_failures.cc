#include "driver/file_failures.h"

#include "text/shown_text.h"

namespace {

// The words for one failed step: the saved game's path goes in the first
// "%s" and the backup's in the second; the reason follows when asked for.
struct FailureWords {
  FileTask task;
  FailedStep step;
  const char* words;
  bool withReason;
};

constexpr FailureWords kFailureWords[] = {
    {FileTask::kLoad, FailedStep::kOpen, "Could not open saved game file '%s'", false},
    {FileTask::kLoad, FailedStep::kTooLarge, "saved game file '%s' is too large", false},
    {FileTask::kLoad, FailedStep::kNoMemory, "Could not allocate memory for internal strutures",
     false},
    {FileTask::kLoad, FailedStep::kNoMemoryForData,
     "Could not allocate memory to unpack saved game", false},
    {FileTask::kLoad, FailedStep::kRead, "Could not read saved game file '%s'", false},
    {FileTask::kSave, FailedStep::kNotRegular,
     "saved game file '%s' is no longer a regular file; not written", false},
    {FileTask::kSave, FailedStep::kLockBusy, "another save of '%s' is under way; not written",
     false},
    {FileTask::kSave, FailedStep::kReadLocked,
     "another program holds a read lock on '%s'; not written", false},
    {FileTask::kSave, FailedStep::kOpen, "could not open output file '%s': ", true},
    {FileTask::kSave, FailedStep::kWrite, "could not write output file '%s': ", true},
    {FileTask::kSave, FailedStep::kBackup, "could not write output file '%s': backup '%s': ", true},
};

}  // namespace

void tellFileFailure(std::FILE* err, FileTask task, const std::string& path, const Failure& failure,
                     const SaveLeft& left, const std::string& lead) {
  if (!failure) return;
  const std::string pathShown = shownText(path, err);
  const std::string backupShown = shownText(left.backup, err);
  for (const FailureWords& told : kFailureWords) {
    if (told.task != task || told.step != failure.step) continue;
    std::fputs(lead.c_str(), err);
    std::fprintf(err, told.words, pathShown.c_str(), backupShown.c_str());
    if (told.withReason) std::fputs(failureReason(failure), err);
    if (told.withReason && left.previousInBackup)
      std::fprintf(err, "; the previous file is in '%s'", backupShown.c_str());
    std::fputc('\n', err);
    return;
  }
}
