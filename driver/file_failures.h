// The messages of a failed step on a file: of a load or a save of the saved
// game, and of the history kept beside it. One table from the task and the
// step that failed to the words that say so.
#pragma once

#include <cstdio>
#include <string>

#include "files/failure.h"

/// What the run was doing with a file when a step failed.
enum class FileTask {
  kLoad,         // loading the saved game
  kSave,         // saving it
  kKeepCopy,     // keeping a copy of it in the history
  kRecordPlace,  // keeping the records of where the party was
  kReadHistory,  // reading the history folder
  // A restore's own: finding the saved game it writes over, reading the
  // history folder for its copies, and reading the copy it writes back.
  kRestoreOver,
  kRestoreListing,
  kRestoreCopy,
};

/// What the messages of a failed save begin with, unless the caller puts
/// its own words before them; a failed load's always do.
constexpr const char* kErrorLead = "ERROR: ";

/// Where a failed save stood, for the words after its reason.
struct SaveLeft {
  std::string backup;             // the backup's path as the messages show it
  bool previousInBackup = false;  // the saved game was partly rewritten: the backup holds it
};

/// The words, as `stream` shows them, that say which step of `task` failed
/// on the file or folder at `path` (the saved game, or the history folder),
/// and why where the system or the step says: the failure's subject goes in
/// them (for a save, the folder that took no new file; for the history, the
/// folder at fault, before the reason), and for a save what `left` says.
/// No lead, no newline; "" for no failure, or one that has no words.
std::string fileFailureText(FileTask task, const std::string& path, const Failure& failure,
                            std::FILE* stream, const SaveLeft& left = {});

/// Says on `err`, one line after `lead`, what fileFailureText says.
/// Nothing for no failure.
void tellFileFailure(std::FILE* err, FileTask task, const std::string& path, const Failure& failure,
                     const SaveLeft& left = {}, const std::string& lead = kErrorLead);
