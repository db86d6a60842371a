#include "driver/file_failures.h"

#include <cerrno>

#include "text/shown_text.h"

namespace {

// When the reason of a failed step follows its words.
enum class Reason {
  kNever,
  kAtTerminal,  // a load's: the words alone through pipes and files, as they always were
  kAlways,
};

// The words for one failed step: the saved game's path goes in the first
// "%s" and the backup's, or for a folder that took no new file the
// folder's, in the second; the reason follows when asked for, then `after`.
struct FailureWords {
  FileTask task;
  FailedStep step;
  const char* words;
  Reason reason;
  bool folderRefused = false;  // the save could open the file, but its folder took no new file
  const char* after = "";
};

constexpr FailureWords kFailureWords[] = {
    {FileTask::kLoad, FailedStep::kOpen, "Could not open saved game file '%s'", Reason::kAtTerminal},
    {FileTask::kLoad, FailedStep::kTooLarge, "saved game file '%s' is too large", Reason::kNever},
    {FileTask::kLoad, FailedStep::kNoMemory, "Could not allocate memory for internal strutures",
     Reason::kNever},
    {FileTask::kLoad, FailedStep::kNoMemoryForData,
     "Could not allocate memory to unpack saved game", Reason::kNever},
    {FileTask::kLoad, FailedStep::kRead, "Could not read saved game file '%s'", Reason::kAtTerminal},
    {FileTask::kSave, FailedStep::kNotRegular,
     "saved game file '%s' is no longer a regular file; not written", Reason::kNever},
    {FileTask::kSave, FailedStep::kLockBusy, "another save of '%s' is under way; not written",
     Reason::kNever},
    {FileTask::kSave, FailedStep::kReadLocked,
     "another program holds a read lock on '%s'; not written", Reason::kNever},
    {FileTask::kSave, FailedStep::kOpen, "could not open output file '%s': ", Reason::kAlways},
    {FileTask::kSave, FailedStep::kOpen,
     "could not open output file '%s': the folder '%s' takes no new file (", Reason::kAlways, true,
     ")"},
    {FileTask::kSave, FailedStep::kWrite, "could not write output file '%s': ", Reason::kAlways},
    {FileTask::kSave, FailedStep::kBackup, "could not write output file '%s': backup '%s': ",
     Reason::kAlways},
};

// The reason of a failed load as a person reads it: a folder, a FIFO or a
// device under the name is no regular file, whatever errno the open left.
const char* loadReason(const Failure& failure) {
  if (!failure.cause && (failure.error == EISDIR || failure.error == EINVAL))
    return "not a regular file";
  return failureReason(failure);
}

bool reasonTold(const FailureWords& told, const Failure& failure, std::FILE* err) {
  if (told.reason == Reason::kAtTerminal) return isTerminal(err) && (failure.error || failure.cause);
  return told.reason == Reason::kAlways;
}

}  // namespace

void tellFileFailure(std::FILE* err, FileTask task, const std::string& path, const Failure& failure,
                     const SaveLeft& left, const std::string& lead) {
  if (!failure) return;
  const std::string pathShown = shownText(path, err);
  const bool folderRefused = !left.folderRefusing.empty();
  const std::string secondShown = shownText(folderRefused ? left.folderRefusing : left.backup, err);
  for (const FailureWords& told : kFailureWords) {
    if (told.task != task || told.step != failure.step || told.folderRefused != folderRefused)
      continue;
    std::fputs(lead.c_str(), err);
    std::fprintf(err, told.words, pathShown.c_str(), secondShown.c_str());
    if (reasonTold(told, failure, err))
      std::fprintf(err, "%s%s", told.reason == Reason::kAtTerminal ? ": " : "",
                   task == FileTask::kLoad ? loadReason(failure) : failureReason(failure));
    std::fputs(told.after, err);
    if (told.reason == Reason::kAlways && left.previousInBackup)
      std::fprintf(err, "; the previous file is in '%s'", shownText(left.backup, err).c_str());
    std::fputc('\n', err);
    return;
  }
}
