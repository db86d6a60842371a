// Removing a file from a folder without waiting for its blocks to be freed.
//
// Once the last name of a large file is gone, the close of its last
// descriptor frees its blocks and its cached pages, which takes about as
// long as writing a good part of it again. A large file that a save or the
// history removes (the old backup a save replaced, a copy the history no
// longer keeps) is opened before its name goes, and that descriptor is
// closed by a thread of its own while the run goes on. Those threads are
// the run's: it holds one RemovedFiles for its whole length, and waits for
// their closes when that ends. Where the run holds none, the file is freed
// at once.
#pragma once

#include <pthread.h>

#include <string>
#include <vector>

/// The threads still freeing the files that the run removed. One at a time:
/// while it lives, large removed files are freed on threads that it joins
/// when it ends.
struct RemovedFiles {
  std::vector<pthread_t> threads;
  RemovedFiles();
  RemovedFiles(const RemovedFiles&) = delete;
  RemovedFiles& operator=(const RemovedFiles&) = delete;
  ~RemovedFiles();
};

#include "os/failure.h"

/// Removes `name` from `folder` as unlinkat does (kWrite, with errno, when
/// it fails), freeing what a large regular file held meanwhile, on another
/// thread of the run's RemovedFiles where there is one.
Failure removeFile(int folder, const std::string& name);

/// Waits until every file removed so far has been freed.
void waitForRemovedFiles();
