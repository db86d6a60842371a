// The saved game opened for writing and locked, for the length of a save.
//
// Before anything is made, a save opens the saved game's real file for
// writing by its name in the held folder: never through a link at the
// name, never waiting on a FIFO, nothing truncated. So the system itself
// says whether this run may write the file (a read-only file, file system
// or immutable file, an ACL), and root passes where it would; a save that
// may not write the file makes nothing.
//
// On that descriptor the save takes a write lock that belongs to the open
// file description (F_OFD_SETLK), trying again every few milliseconds up
// to a limit (no timer of the process's is touched), and keeps it
// until the save is done. A second run that wants to save the same game
// waits for it, then finds the file changed by the first. Since a write
// lock needs a descriptor open for writing, only those who may write the
// game can take it; a program that holds a record lock (fcntl) on the
// file, to read it or to write it, is waited for the same way, and a wait
// that ends on a read lock says so. A read lock needs the file open for
// reading: a game only its owner can read cannot be held up by others. Once the lock is
// held the name is looked at again: another save may have replaced the
// file meanwhile, and then the lock goes and is taken on the file that now
// stands there. The new file of a save joins the lock before it takes the
// name, so that nobody can begin to save over it until the save is done.
//
// Where the name holds no file (it was removed while editing, or a link
// stands there, which the save moves aside as it is) the folder must let
// this run write and search it instead, and the save goes on without a
// lock; so it does where the file system keeps no such locks.
#pragma once

#include "files/descriptor.h"
#include "files/failure.h"
#include "saved_game/saved_game_file.h"

/// What a save holds locked; everything it holds goes when it goes.
struct SavedGameLock {
  Descriptor fd;       // the saved game, open for writing; none when there is no lock
  Descriptor newFile;  // the file the save puts under the name, locked before it has it
};

/// Opens the file that `file` names in its held folder for writing and
/// takes its lock, waiting up to `waitMilliseconds`. None when the save may
/// go on: with the lock held until `lock` goes (lock.fd), or without one
/// where none is to be had (the name holds no file, or the file system
/// keeps no locks). Else kOpen, with errno, when this run may not write the
/// file or make one in its folder, kLockBusy when another save held the
/// lock for the whole wait, or kReadLocked when the wait ended on a read
/// lock that another program holds.
Failure lockSavedGame(const SavedGameFile& file, int waitMilliseconds, SavedGameLock& lock);

/// Locks the new file open at `fd` into `lock` as well, where it can be:
/// without such locks the save goes on all the same.
void lockNewFile(int fd, SavedGameLock& lock);
