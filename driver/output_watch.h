// Standard output that remembers why writing to it failed.
//
// A reader that goes away (a closed pipe) or a full disk must not end the
// run: SIGPIPE is ignored, the run goes on as its input says, and at the
// end one warning says that output was lost, and why.
#pragma once

#include <cstdio>

/// The first failure of the watched stream; 0 while every write went out.
struct OutputWatch {
  int firstError = 0;
  int fd = -1;
};

/// A stream writing to `fd` that records the first failure in `watch`,
/// which must outlive it; line-buffered at a terminal. Null when the stream
/// cannot be made.
std::FILE* openWatchedOutput(int fd, OutputWatch& watch);

/// Flushes `out`, then prints "WARNING: could not write standard output:"
/// with the reason on `err` when anything written to it was lost.
void reportLostOutput(std::FILE* out, const OutputWatch& watch, std::FILE* err);
