// A file of the history's own holding what another file holds.
//
// A copy in the history shares its data with no other file: it is a clone
// (blocks shared copy-on-write, where the file system can) or a full copy,
// written under a temporary name and synced before anything names it.
#pragma once

#include <sys/types.h>

#include "files/temporary_file.h"

/// The permission bits of every file in the history: the user's alone.
constexpr mode_t kHistoryFileMode = 0600;

/// Gives the empty file `copy` the contents of `source` from its offset
/// on, in one pass: a clone where the file system shares blocks, else a
/// copy in the kernel, else through a buffer. kRead or kWrite, with errno,
/// when it cannot.
Failure copyFileData(int source, int copy);

/// A new file in the folder `history` holding what `source` holds from its
/// offset on, of mode kHistoryFileMode, under a temporary name, synced and
/// closed. The failure of the first step that fails (kOpen for the folder,
/// else kRead or kWrite); the file goes with `copy` unless renamed.
Failure writePrivateCopy(int source, int history, TemporaryFile& copy);

/// Whether the open files `one` and `other` hold the same bytes, each read
/// from its start; false where either cannot be read.
bool sameContents(int one, int other);
