// The history of saves: besides the one backup beside the saved game, a
// copy of the file as it was before each save, in a folder of the
// program's own, out of the game's folder (some games read every file
// there).
//
// A copy's name is the real path of the saved game with every '/' turned
// into '%', a '.', the time of the save in UTC as YYYYMMDDTHHMMSSZ as the
// clock read it, a '-' and the copy's place in the order of the saves: 1
// past the last place any name of that saved game has taken, its records'
// too, so that no place is taken twice. Copies named by earlier versions
// ("YYYYMMDDTHHMMSSZ", with ".1", ".2" and so on for a second copy within
// one second) rank below every copy so named, by their times.
// Where the longest such name (nine digits after the '-', the room that
// earlier names kept for ".999999999") would not fit
// the history folder's file system, or the path holds a '%', the path is
// given instead as "%%", the 16 hexadecimal digits of its 64-bit FNV-1a
// hash, a '%', and the last 120 bytes of it or fewer (from where a
// character begins), '/' turned into '%': every path keeps a history.
// The names keep the order of the saves whatever the clock says, and the
// time each save was made by the clock then. A name is taken only while it
// is free (a rename that replaces nothing), so two runs never share one.
// The newest kKeptCopies of each saved game stay, and the newest copy of
// each of the kKeptDays latest days that hold copies (by the time each
// lists, in UTC) other than the newest copy's day, so that a burst of
// saves never takes yesterday's game out of the history; the others go
// once the new one is in place.
//
// Every copy has a record that names the real path of the saved game it
// copies: a name that holds the path's hash may stand for another path of
// the same hash and tail, and a copy whose record names another path is
// never taken as one of this saved game's, to list, restore, prune or
// compare. A copy without a record is taken by its name. A save whose file
// to keep holds what the newest copy holds (by the hash and size of the
// file as loaded, which that copy's record keeps) makes no copy.
//
// A copy shares its data with no other file: it is a clone (blocks shared
// copy-on-write, where the file system can) or a full copy, written like
// every other file of the program: a temporary name, synced, renamed onto
// the free name, the folder synced. It is 0600 and the running user's,
// whatever the saved game's mode and owner. Copies that earlier versions
// made as second links of the backup are copied apart the next time the
// saved game's history is written.
//
// The history folder is "tavrin/backups" in the base folder for state, used
// only as state_folder.h says, and never when it is append-only or
// immutable; the folders made on the way are 0700.
//
// Beside the copies lie records of where the party was: one of the last
// save of each saved game (its copies' start and "last-save") and one for
// each copy (its name and ".party"), which goes with the copy. No copy's
// name ends in either, and neither ends as the other does. They are
// written like the copies, 0600, and read only from a history folder that
// passes the same checks.
#pragma once

#include <time.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "files/content_hash.h"
#include "files/descriptor.h"
#include "files/failure.h"
#include "history/copy_ahead.h"

/// How many of the newest copies of one saved game the history keeps.
constexpr std::size_t kKeptCopies = 10;

/// Besides those, the newest copy of each of this many of the latest days
/// (in UTC) that hold copies, other than the newest copy's day, stays.
constexpr std::size_t kKeptDays = 7;

/// The most copies of one saved game the history holds.
constexpr std::size_t kMostCopies = kKeptCopies + kKeptDays;

/// The history folder below the base folder for state `stateHome`.
std::string historyFolderIn(const std::string& stateHome);

/// What stands for the history folder in a message when there is none.
constexpr const char* kHistoryFolderUnset = "~/.local/state/tavrin/backups";

/// "YYYYMMDDTHHMMSSZ": `when` in UTC as copy names hold it, a time past
/// the year 9999 as the last second of that year.
std::string copyTimeText(time_t when);

/// A copy (or a record) kept, or why not.
struct HistoryCopy {
  Failure failure;           // why it was not kept, when it failed; its subject the folder
                             // its cause speaks of, quoted before it, or "" for none
  bool noBackup = false;     // the save found no file to keep, so there is nothing to copy
  bool clockBehind = false;  // kept while the clock read earlier than the newest copy's time
  bool sameAsNewest = false; // kept already: the newest copy, `name`, holds the file, so none was made
  std::string name;          // the copy's name in the history folder, when kept
  bool kept() const { return !failure && !noBackup; }
};

/// Starts the copy for the history of the saved game `name` in `folder`
/// as it stands before a save (see copy_ahead.h), into the history folder
/// open at `history`, as `ahead`. Null, with no failure, where there is none
/// (-1: no folder yet), the file is no regular file or a small one, or it
/// has more names than one (its save rewrites it in place); null, with the
/// failure, where the file or the folder cannot be had or no thread starts.
Failure startHistoryCopyAhead(int folder, const std::string& name, int history,
                              CopyAheadHandle& ahead);

/// The history folder below `stateHome`, checked as for keeping a copy,
/// where it is there already; none where it is not, or fails the checks.
Descriptor openHistoryFolderAsItIs(const std::string& stateHome);

/// Where keepCopyOf puts its copy, and what it leaves.
struct CopyPlacing {
  int history = -1;        // the history folder the save checked, held open; -1: found by path
  bool newestCounts = false;  // a file that holds what the newest copy holds is kept already
  bool thinLater = false;  // no copy goes yet: finishKeptCopy says what becomes of them
};

/// Why no copy is kept where the history folder is no longer at its path.
extern const char* const kHistoryFolderMoved;

/// Keeps the backup `backupName` in `backupFolder`, the saved game at
/// `realPath` ("" when not known) as it was before the save made at `when`,
/// in the history folder below `stateHome` ("" when there is none), making
/// that folder as far as it is missing, then removes the saved game's
/// copies that do not stay. The copy is `ahead`'s where it may be taken
/// (when there is one), else made from the backup; none is made where the
/// backup holds the file as loaded, `asLoaded`, and the newest copy holds
/// that too. The signals that end a run are held meanwhile.
HistoryCopy keepCopy(int backupFolder, const std::string& backupName, const std::string& realPath,
                     time_t when, const std::string& stateHome, CopyAhead* ahead = nullptr,
                     const std::optional<FileContent>& asLoaded = std::nullopt);

/// Whether the newest copy of the saved game at `realPath`, in the order
/// of the saves, holds `content`, as its record and its size tell, in the
/// history folder open at `history` (none: false).
bool newestCopyHolds(int history, const std::string& realPath, const FileContent& content);

/// Keeps the open regular file `source` as keepCopy keeps a backup,
/// read from its start: into `placing.history` where that is given (and
/// no copy where that folder is no longer the one at its path when the copy
/// is to take its name), else into the folder below `stateHome`, made as
/// far as it is missing. The signals that end a run are held meanwhile.
HistoryCopy keepCopyOf(int source, const std::string& realPath, time_t when,
                       const std::string& stateHome, const CopyPlacing& placing,
                       CopyAhead* ahead = nullptr,
                       const std::optional<FileContent>& asLoaded = std::nullopt);

/// After keepCopyOf with thinLater: where `done`, the saved game's copies
/// that do not stay go, as after any copy; else the copy `kept` made goes
/// again, with its record, and every other copy stays as it was.
void finishKeptCopy(const std::string& stateHome, const std::string& realPath,
                    const HistoryCopy& kept, bool done);

/// The copies of one saved game, or why they cannot be read.
struct HistoryListing {
  Failure failure;                 // why they cannot be read, when they cannot; its subject
                                   // the folder its cause speaks of, or "" for none
  std::vector<std::string> paths;  // full paths, newest first
  std::vector<time_t> times;       // the time each one's save was made, in the same order
};

/// The copies of the saved game at `realPath` in the history folder below
/// `stateHome`: none when a folder is missing. The
/// folders are checked as for keeping a copy; nothing is made.
HistoryListing listCopies(const std::string& stateHome, const std::string& realPath);

/// The name of the record of the last save of the saved game at
/// `realPath`; empty where the path is unknown.
std::string saveRecordName(const std::string& realPath);

/// The name of the record of the copy `copyName`.
std::string copyRecordName(const std::string& copyName);

/// Reads the record `name` of the history folder below `stateHome`, a
/// regular file of at most `maxBytes`, into `text`. Why not where there is
/// none to read: no state folder or no name (kRefused, with the cause), the
/// folders are not as a copy needs them (as for keeping a copy), or the
/// record cannot be opened or read whole (kOpen, kRead or kTooLarge).
Failure readHistoryRecord(const std::string& stateHome, const std::string& name,
                          std::size_t maxBytes, std::string& text);

/// One record for keepHistoryRecords.
struct HistoryRecord {
  std::string name;
  std::string text;
};

/// Replaces each of `records` in turn in the history folder below
/// `stateHome`, checked and made as for a copy, by a file of mode 0600
/// holding its text, written whole; up to the first that fails, and the
/// outcome of the last one tried.
HistoryCopy keepHistoryRecords(const std::string& stateHome,
                               const std::vector<HistoryRecord>& records);
