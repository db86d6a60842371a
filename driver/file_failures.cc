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

// Where the failure's subject goes.
enum class Subject {
  kNone,          // nowhere
  kInWords,       // in the second "%s": the folder that took no new file
  kBeforeReason,  // quoted before the reason, where the failure has one
};

// The words for one failed step (kNone: any step of the task): the path
// goes in the first "%s" and the backup's, or the subject, in the second;
// the reason follows when asked for, then `after`. The first row that fits
// a failure is told, so words that need a subject come before the words of
// the same step that do without.
struct FailureWords {
  FileTask task;
  FailedStep step;
  const char* words;
  Reason reason;
  Subject subject = Subject::kNone;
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
    {FileTask::kSave, FailedStep::kOpen,
     "could not open output file '%s': the folder '%s' takes no new file (", Reason::kAlways,
     Subject::kInWords, ")"},
    {FileTask::kSave, FailedStep::kOpen, "could not open output file '%s': ", Reason::kAlways},
    {FileTask::kSave, FailedStep::kWrite, "could not write output file '%s': ", Reason::kAlways},
    {FileTask::kSave, FailedStep::kBackup, "could not write output file '%s': backup '%s': ",
     Reason::kAlways},
    {FileTask::kKeepCopy, FailedStep::kNone, "could not keep a copy in '%s': ", Reason::kAlways,
     Subject::kBeforeReason},
    {FileTask::kRecordPlace, FailedStep::kNone, "could not record the party's place in '%s': ",
     Reason::kAlways, Subject::kBeforeReason},
    {FileTask::kReadHistory, FailedStep::kNone, "could not read the history folder '%s': ",
     Reason::kAlways, Subject::kBeforeReason},
    {FileTask::kRestoreOver, FailedStep::kNone, "", Reason::kAlways},
    {FileTask::kRestoreListing, FailedStep::kNone, "could not read the history folder: ",
     Reason::kAlways},
    {FileTask::kRestoreCopy, FailedStep::kNone, "could not read the copy '%s': ", Reason::kAlways},
};

// Whether `told` fits `failure` of `task`.
bool wordsFor(const FailureWords& told, FileTask task, const Failure& failure) {
  if (told.task != task) return false;
  if (told.step != FailedStep::kNone && told.step != failure.step) return false;
  return told.subject != Subject::kInWords || !failure.subject.empty();
}

// The reason of a failed load as a person reads it: a folder, a FIFO or a
// device under the name is no regular file, whatever errno the open left.
const char* loadReason(const Failure& failure) {
  if (!failure.cause && (failure.error == EISDIR || failure.error == EINVAL))
    return "not a regular file";
  return failureReason(failure);
}

bool reasonTold(const FailureWords& told, const Failure& failure, std::FILE* stream) {
  if (told.reason == Reason::kAtTerminal)
    return isTerminal(stream) && (failure.error || failure.cause);
  return told.reason == Reason::kAlways;
}

// The reason as `told` gives it, on `stream`.
std::string reasonShown(const FailureWords& told, FileTask task, const Failure& failure,
                        std::FILE* stream) {
  std::string reason = task == FileTask::kLoad ? loadReason(failure) : failureReason(failure);
  if (told.subject == Subject::kBeforeReason && !failure.subject.empty())
    reason = "'" + shownText(failure.subject, stream) + "' " + reason;
  return (told.reason == Reason::kAtTerminal ? ": " : "") + reason;
}

// `words` with `first` in its first "%s" and `second` in its second.
std::string filledIn(const char* words, const std::string& first, const std::string& second) {
  const int length = std::snprintf(nullptr, 0, words, first.c_str(), second.c_str());
  if (length <= 0) return "";
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), words, first.c_str(), second.c_str());
  text.pop_back();
  return text;
}

}  // namespace

std::string fileFailureText(FileTask task, const std::string& path, const Failure& failure,
                            std::FILE* stream, const SaveLeft& left) {
  if (!failure) return "";
  for (const FailureWords& told : kFailureWords) {
    if (!wordsFor(told, task, failure)) continue;
    const bool inWords = told.subject == Subject::kInWords;
    std::string text = filledIn(told.words, shownText(path, stream),
                                shownText(inWords ? failure.subject : left.backup, stream));
    if (reasonTold(told, failure, stream)) text += reasonShown(told, task, failure, stream);
    text += told.after;
    if (told.reason == Reason::kAlways && left.previousInBackup)
      text += "; the previous file is in '" + shownText(left.backup, stream) + "'";
    return text;
  }
  return "";
}

void tellFileFailure(std::FILE* err, FileTask task, const std::string& path, const Failure& failure,
                     const SaveLeft& left, const std::string& lead) {
  const std::string text = fileFailureText(task, path, failure, err, left);
  if (text.empty()) return;
  std::fprintf(err, "%s%s\n", lead.c_str(), text.c_str());
}
