// Small files read or written whole: the member documents that EXPORT
// writes and IMPORT reads, and the line editor's history.
//
// A write never leaves half a file under its name: it goes through
// writeWholeFile in the folder the path names (a complete, synced temporary
// file renamed onto the name, the folder synced after, the signals that end
// a run held meanwhile). It replaces only a regular file, whose permission
// bits, owner and group the new file keeps, or a symbolic link, which is
// replaced, not followed, so that a planted link cannot send the write
// elsewhere; a folder, a device, a FIFO or a socket at the name is left
// alone. On any failure the temporary file is removed and the name holds
// what it held before.
//
// A read by name takes only a regular file, refuses a FIFO without waiting
// for a writer, and stops at a size limit instead of filling the memory;
// a read of standard input takes what it is given, up to the same limit.
// A failure of a step on a file named by its path has that path for its
// subject.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "files/failure.h"

/// Reads the regular file at `path` whole into `contents`. When it cannot:
/// kOpen with errno (EISDIR for a folder), kNotRegular for anything else
/// that is no regular file, kRead with errno, or kTooLarge past `maxBytes`.
Failure readSmallFile(const std::string& path, std::size_t maxBytes, std::string& contents);

/// Reads the open descriptor `fd` (a pipe, a terminal, any file) to its
/// end into `contents`; the same failures as readSmallFile but for the
/// kind of file. The descriptor stays open.
Failure readSmallStream(int fd, std::size_t maxBytes, std::string& contents);

/// Replaces the regular file or symbolic link at `path`, or puts where
/// nothing is, a file holding `contents`: with the permission bits of the
/// regular file it replaces, and its owner and group where the process may
/// give them, or else the writer's own and `newMode` (by default 0666 less
/// the umask). When it cannot, nothing is changed: kOpen or kWrite with
/// errno, or kNotRegular for a folder, a device, a FIFO or a socket at the
/// name.
Failure writeSmallFile(const std::string& path, std::string_view contents,
                       std::optional<mode_t> newMode = std::nullopt);

/// What a regular file at the name must hold for replaceSmallFile to
/// replace it.
struct ReplaceTest {
  std::size_t maxBytes;                            // a longer file is never replaced
  bool (*replaceable)(std::string_view contents);  // whether these may be
  const char* refusal;                             // the reason when they may not
};

/// As writeSmallFile, but a regular file at the name is replaced only when
/// it passes `test`, which reads it whole, and can then be opened for
/// writing (from its folder, without following a link, nothing truncated).
/// Nothing is changed when it cannot be read (the read's failure), when
/// `test` refuses it (kRefused, its cause test.refusal), or when it cannot
/// be opened for writing (kOpen, with errno).
Failure replaceSmallFile(const std::string& path, std::string_view contents,
                         const ReplaceTest& test);

/// A small file's failure in the words its messages give: "larger than N
/// bytes" (N being `maxBytes`) for kTooLarge, else failureReason's.
std::string smallFileReason(const Failure& failure, std::size_t maxBytes);
