#include "files/state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr int kFolderOpening = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Makes one folder; one that is there already is no failure.
bool makeFolder(const std::string& path) {
  // The umask can clear bits of mkdir's mode, so chmod sets them; a folder already there keeps its
  // own.
  if (mkdir(path.c_str(), kPrivateFolder) == 0) return chmod(path.c_str(), kPrivateFolder) == 0;
  return errno == EEXIST;
}

// Whether the missing folders on the way to `path` may be made: the
// nearest folder that is there belongs to this user or to root. Root run
// with another user's HOME (as sudo -E leaves it) would otherwise leave
// folders of its own in her home, which she could neither use nor remove.
// Else `foreign` is that folder.
bool mayMakeBelow(const std::string& path, std::string& foreign) {
  std::string present = path;
  struct stat info;
  while (stat(present.c_str(), &info) != 0) {
    std::size_t slash = present.rfind('/');
    if (errno != ENOENT || slash == std::string::npos) return true;  // the making says why
    present = slash == 0 ? "/" : present.substr(0, slash);
  }
  if (present == path || info.st_uid == geteuid() || info.st_uid == 0) return true;
  foreign = present;
  return false;
}

OwnFolder failedWith(int error) {
  OwnFolder failed;
  failed.failure = Failure{FailedStep::kOpen, error, nullptr};
  return failed;
}

OwnFolder faultOf(const std::string& path, const char* cause) {
  OwnFolder refused;
  refused.failure = Failure{FailedStep::kRefused, 0, cause, path};
  return refused;
}

// A missing folder has no words of its own: its callers know what it means.
OwnFolder missingFolder() {
  OwnFolder missing;
  missing.failure = Failure{FailedStep::kMissing, ENOENT, ""};
  return missing;
}

// Whether the open folder at `path` may hold the user's own files; else
// `refused` says why.
bool isOwnFolder(int fd, const std::string& path, OwnFolder& refused) {
  struct stat info;
  if (fstat(fd, &info) != 0) refused = failedWith(errno);
  else if (info.st_uid != geteuid()) refused = faultOf(path, kOtherOwnersFolder);
  else if (info.st_mode & kWritableByOthers) refused = faultOf(path, kFolderWritableByOthers);
  else return true;
  return false;
}

// Opens `name` in the checked `parent` (its path `path`) without following
// a link there, making it where it is missing and `make` says so.
Descriptor openBelow(int parent, const char* name, const std::string& path, bool make,
                     OwnFolder& refused) {
  struct stat entry;
  if (fstatat(parent, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode)) {
    refused = faultOf(path, kFolderIsALink);
    return Descriptor();
  }
  Descriptor fd(openat(parent, name, kFolderOpening | O_NOFOLLOW));
  if (!fd && errno == ENOENT && make) {
    // Made by this run in a folder nobody else may write: its mode is ours to set.
    if (mkdirat(parent, name, kPrivateFolder) == 0 || errno == EEXIST)
      fd = Descriptor(openat(parent, name, kFolderOpening | O_NOFOLLOW));
    if (fd && fchmod(fd.fd, kPrivateFolder) != 0) fd = Descriptor();
  }
  if (!fd) {
    if (errno == ELOOP) refused = faultOf(path, kFolderIsALink);
    else refused = errno == ENOENT ? missingFolder() : failedWith(errno);
  }
  return fd;
}

}  // namespace

std::string stateHomeFrom(const char* xdgStateHome, const char* home) {
  // The base directory rules ignore a relative path.
  if (xdgStateHome && *xdgStateHome == '/') return xdgStateHome;
  if (home && *home) return std::string(home) + "/.local/state";
  return "";
}

Failure makeFolders(const std::string& path) {
  if (std::string foreign; !mayMakeBelow(path, foreign))
    return Failure{FailedStep::kOpen, EACCES, nullptr, path};
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    if (!makeFolder(path.substr(0, slash))) return failedWithErrno(FailedStep::kOpen, path);
  if (!makeFolder(path)) return failedWithErrno(FailedStep::kOpen, path);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return failedWithErrno(FailedStep::kOpen, path);
  if (S_ISDIR(info.st_mode)) return Failure{};
  return Failure{FailedStep::kOpen, ENOTDIR, nullptr, path};
}

OwnFolder openOwnFolder(const std::string& home, std::initializer_list<const char*> names,
                        bool make) {
  Descriptor current(open(home.c_str(), kFolderOpening));
  if (!current && errno == ENOENT && make) {
    if (std::string foreign; !mayMakeBelow(home, foreign))
      return faultOf(foreign, kOtherOwnersFolder);
    if (Failure failed = makeFolders(home)) return failedWith(failed.error);
    current = Descriptor(open(home.c_str(), kFolderOpening));
  }
  if (!current) return errno == ENOENT ? missingFolder() : failedWith(errno);
  OwnFolder folder;
  std::string path = home;
  if (!isOwnFolder(current.fd, path, folder)) return folder;
  for (const char* name : names) {
    path += '/';
    path += name;
    Descriptor below = openBelow(current.fd, name, path, make, folder);
    if (!below || !isOwnFolder(below.fd, path, folder)) return folder;
    current = std::move(below);
  }
  folder.fd = std::move(current);
  return folder;
}
