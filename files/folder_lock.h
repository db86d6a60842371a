// The lock that keeps two saves of one saved game apart.
//
// Every save takes an exclusive flock on the folder that holds the saved
// game, through a descriptor of its own opened read-only (the folder's
// held path descriptor cannot be locked), and keeps it until the save is
// done. A second run that wants to save there waits for it, then finds the
// file changed by the first. Where the file system keeps no such locks, or
// the folder cannot be opened for reading, the save goes on without one.
#pragma once

#include "files/descriptor.h"
#include "files/saved_game_file.h"

/// Unlocks and closes the folder when it goes.
struct FolderLock {
  Descriptor fd;  // closing the last descriptor lets the lock go
};

/// How taking the lock went.
enum class FolderLockResult {
  kLocked,       // held until `lock` goes
  kWithoutLock,  // not to be had on this folder: the save goes on without it
  kBusy,         // another save held it for the whole wait
};

/// How long a save waits for another one to finish.
constexpr int kFolderLockWaitMilliseconds = 10000;

/// Takes the lock on the folder of `file`, waiting up to `waitMilliseconds`.
FolderLockResult lockSaveFolder(const SavedGameFile& file, int waitMilliseconds, FolderLock& lock);
