// A copy for the history begun as a save begins, on a thread of its own,
// so that a large saved game is copied while the save packs and writes it
// rather than after.
//
// The copy is of the file under the saved game's name as the save begins.
// It is taken for the history only where the save's backup turns out to be
// that very file, unchanged since: a save by rename, which never writes
// into the old file. The save waits for the copy before its first link of
// the old file, and looks at it then: its change time, which no program can
// set back, must be the one it had as the copy began, or something wrote
// into it while it was copied. Anywhere else (a rewrite in place, a backup that is a
// copy of its own, a file written to meanwhile, a history folder that is no
// longer the same) it is dropped, and the history copies the backup as it
// would have without it. A copy ahead says nothing and fails quietly:
// whatever went wrong in it is met again, and told, when the backup itself
// is copied. Its calls on files are its thread's own; the run's thread
// makes every other one in its usual order.
#pragma once

#include <sys/stat.h>

#include <memory>

#include "files/descriptor.h"
#include "files/failure.h"
#include "files/temporary_file.h"

/// The smallest saved game worth a thread for its copy.
constexpr off_t kCopyAheadBytes = off_t{8} << 20;

struct CopyAhead;
struct CopyAheadDeleter {
  /// Waits for the copy, and removes it unless it was taken.
  void operator()(CopyAhead* ahead) const;
};
using CopyAheadHandle = std::unique_ptr<CopyAhead, CopyAheadDeleter>;

/// Starts copying `source`, open for reading, whose status `info` was
/// taken as it was opened, into a new file of the history folder `history`,
/// as `ahead`; the copy holds both descriptors. `ahead` stays null, with no
/// failure, for a file under kCopyAheadBytes; with kOpen (EBADF) for a
/// descriptor that is none, and kNoMemory when no thread can start.
Failure startCopyAhead(Descriptor history, Descriptor source, const struct stat& info,
                       CopyAheadHandle& ahead);

/// Waits for the copy, then looks at the file copied, open at `old`: it
/// was not written while it was copied where its status now, change time
/// too, is the one it had as the copy began. Made just before the save's
/// first link of that file, whose links and renames move its change time.
void settleCopyAhead(CopyAhead& ahead, int old);

/// Waits for the copy; then the finished copy, under its temporary name in
/// the folder it was made in, where that folder is `history`, the file
/// copied is `backup` (its status now) unchanged, and settleCopyAhead found
/// it unwritten. Null otherwise, and then
/// the copy is dropped when the handle goes.
TemporaryFile* takeCopyAhead(CopyAhead& ahead, int history, const struct stat& backup);
