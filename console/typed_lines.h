// The lines typed at the prompt, kept by the line editor across runs: which
// file they may be read from, and when it is written. It is written whole,
// like an exported member (a link at its name replaced, not followed), and
// never over the saved game being edited nor over a folder, a device, a FIFO
// or a socket: then the typed lines are not kept, and nothing is said, the
// run being no worse for it.
#pragma once

#include <string>
#include <string_view>

struct RunState;

/// True when the typed lines may be read from `path`: a regular file (a link
/// followed), so that a FIFO there cannot hold up the start.
bool typedLinesReadable(const std::string& path);

/// Writes `text` to the file of typed lines `path`, making the folders above it
/// as far as they are missing, unless `path` leads to the saved game of
/// `run` (when there is one) or names anything but a regular file or a
/// symbolic link. True when it was written.
bool writeTypedLines(const std::string& path, std::string_view text, const RunState* run);
