// The history of saves: besides the one backup beside the saved game, a
// copy of the file as it was before each save, in a folder of the
// program's own, out of the game's folder (some games read every file
// there).
//
// A copy's name is the real path of the saved game with every '/' turned
// into '%', a '.', and the time of the save in UTC as YYYYMMDDTHHMMSSZ; a
// second copy within the same second gets ".1", ".2" and so on after it.
// A name is taken only while it is free (a link or a rename that replaces
// nothing), so two runs never share one. The copy is a hard link of the
// backup where both are on one file system, the program never writing into
// a backup once it is made; else it is a copy written like every other file
// of the program: a temporary name, synced, renamed onto the free name, the
// folder synced. The newest kKeptCopies of each saved game stay; older ones
// go once the new one is in place. The folders made on the way are 0700,
// which keeps the copies private whatever their own mode.
//
// Beside the copies lie records of where the party was: one of the last
// save of each saved game (its copies' start and "last-save") and one for
// each copy (its name and ".party"), which goes with the copy. No copy's
// name ends in either, and neither ends as the other does.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// How many copies of one saved game the history keeps.
constexpr std::size_t kKeptCopies = 10;

/// The history folder, "backups" in the program's state folder, without a
/// trailing '/'; empty when there is no state folder.
std::string historyFolderPath();

/// What stands for the history folder in a message when there is none.
constexpr const char* kHistoryFolderUnset = "~/.local/state/tavrin/backups";

/// The path of the file `name` in the open `folder`: the folder's path as
/// the system tells it now, checked to lead back to that same folder, then
/// the name. False when it cannot be known: the folder was removed, or lies
/// where no path from here leads.
bool realPathOf(int folder, const std::string& name, std::string& path);

/// "YYYYMMDDTHHMMSSZ": `when` in UTC as copy names hold it.
std::string copyTimeText(time_t when);

/// What came of keeping a copy.
enum class HistoryOutcome {
  kKept,
  kNoBackup,  // the save found no file to keep, so there is nothing to copy
  kFailed,
};

/// A copy kept, or why not.
struct HistoryCopy {
  HistoryOutcome outcome = HistoryOutcome::kFailed;
  std::string cause;  // for the warning when the copy failed
  std::string name;   // the copy's name in the history folder, when kept
};

/// Keeps the backup `backupName` in `backupFolder`, the saved game at
/// `realPath` ("" when not known) as it was before the save made at `when`,
/// in the history folder `history`, making that folder as far as it is
/// missing, then removes the saved game's copies past the newest
/// kKeptCopies. The signals that end a run are held meanwhile.
HistoryCopy keepCopy(int backupFolder, const std::string& backupName, const std::string& realPath,
                     time_t when, const std::string& history);

/// The full paths of the copies of the saved game at `realPath` in the
/// folder `history`, newest first: none when the folder is missing or the
/// path holds a '%'. False, with errno, when the folder is there but
/// cannot be read.
bool listCopies(const std::string& history, const std::string& realPath,
                std::vector<std::string>& paths);

/// The name of the record of the last save of the saved game at
/// `realPath`; empty where its copies have no name (the path is unknown or
/// holds a '%').
std::string saveRecordName(const std::string& realPath);

/// The name of the record of the copy `copyName`.
std::string copyRecordName(const std::string& copyName);

/// Reads the record `name` of the history folder `history`, of at most
/// `maxBytes`; false when there is none to read.
bool readHistoryRecord(const std::string& history, const std::string& name, std::size_t maxBytes,
                       std::string& text);

/// Replaces the record `name` in the history folder `history`, making the
/// folder as far as it is missing, by a file of mode 0600 holding `text`,
/// written whole. False, with the cause for a warning, when it cannot be.
bool keepHistoryRecord(const std::string& history, const std::string& name,
                       std::string_view text, std::string& cause);
