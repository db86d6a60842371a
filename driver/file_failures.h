// The messages of a load or a save of the saved game that failed: one
// table from the step that failed to the words that say so.
#pragma once

#include <cstdio>
#include <string>

#include "os/failure.h"

/// What the run was doing with the saved game.
enum class FileTask { kLoad, kSave };

/// What the messages of a failed save begin with, unless the caller puts
/// its own words before them; a failed load's always do.
constexpr const char* kErrorLead = "ERROR: ";

/// Where a failed save stood, for the words after its reason.
struct SaveLeft {
  std::string backup;             // the backup's path as the messages show it
  bool previousInBackup = false;  // the saved game was partly rewritten: the backup holds it
  std::string folderRefusing;     // the folder, as the messages show it, that took no new file
                                  // where the file itself could be opened; "" for none
};

/// Says on `err`, one line after `lead`, which step of `task` on the saved
/// game at `path` failed, and why where the system or the step says.
/// Nothing for no failure.
void tellFileFailure(std::FILE* err, FileTask task, const std::string& path, const Failure& failure,
                     const SaveLeft& left = {}, const std::string& lead = kErrorLead);
