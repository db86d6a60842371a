// The run's threads that free the files it removed.
//
// Once the last name of a large file is gone, the close of its last
// descriptor frees its blocks and its cached pages, which takes about as
// long as writing a good part of it again (files/removed_file.h). That
// close is made on a thread of its own while the run goes on. Those threads
// are the run's: it holds one RemovedFiles for its whole length, and waits
// for their closes when that ends. Where the run holds none, nothing is
// closed apart.
#pragma once

#include <pthread.h>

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

/// Closes `fd` on a thread of the run's RemovedFiles. False, with `fd`
/// still the caller's, where the run holds none or no thread could start.
bool closeApart(int fd);

/// Waits until every file removed so far has been freed.
void waitForRemovedFiles();
