// Which file a path leads to, and which version of it.
//
// A file is its device and inode; a version of it adds its size, its
// modification time and its inode change time. A rewrite by another
// program changes them; even one that puts the modification time back
// moves the change time, which nothing can set back.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>

/// Which file: its device and inode.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId&) const = default;
};

/// What tells one file, and one version of it, from another.
struct FileIdentity {
  FileId id = {0, 0};
  off_t size = 0;
  timespec modified = {};
  timespec changed = {};
};

/// The file `path` leads to, links followed; none when there is none.
std::optional<FileId> fileIdOf(const std::string& path);

FileIdentity identityOf(const struct stat& info);
bool sameIdentity(const FileIdentity& a, const FileIdentity& b);

/// The same file, neither written to nor grown or cut: as sameIdentity, but
/// without the change time, which a link or a rename of the file moves.
bool sameUnwrittenFile(const FileIdentity& a, const FileIdentity& b);
