/*
 * Takes a file's identity from what stat reports and compares two of them at two strengths: the
 * stricter comparison is the looser one with the change time added.
 */
#include "files/file_identity.h"

namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::optional<FileId> fileIdOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

FileIdentity identityOf(const struct stat& info) {
  return {{info.st_dev, info.st_ino}, info.st_size, info.st_mtim, info.st_ctim};
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return sameUnwrittenFile(a, b) && sameTime(a.changed, b.changed);
}

bool sameUnwrittenFile(const FileIdentity& a, const FileIdentity& b) {
  return a.id == b.id && a.size == b.size && sameTime(a.modified, b.modified);
}
