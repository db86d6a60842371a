#include "files/temporary_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/removed_file.h"
#include "process/held_signals.h"

namespace {

constexpr int kNameAttempts = 100;

// A file the process may not give away stays the writer's.
void giveTo(int fd, std::optional<FileOwner> owner) {
  if (owner && fchown(fd, owner->user, owner->group) != 0) {
    // Kept as it is: the contents are what matters.
  }
}

}  // namespace

TemporaryFile::~TemporaryFile() { discardTemporaryFile(*this); }

std::string nextTemporaryName(int folder, TemporaryFile& file, const std::string& putBackAs) {
  file.folder = folder;
  file.claim = claimFolder(folder);
  return claimedName(*file.claim, putBackAs);
}

Failure createTemporaryFile(int folder, std::optional<mode_t> mode, TemporaryFile& file,
                            const std::string& putBackAs) {
  // Bits asked for are set as they are, after the creation mode has passed
  // through the umask; a file of the default mode takes the umask's.
  const mode_t created = mode ? 0600 : 0666;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = nextTemporaryName(folder, file, putBackAs);
    Descriptor fd(openat(folder, name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, created));
    if (!fd && errno == EEXIST) continue;
    // The run's lock file may have taken the last room in the folder.
    if (!fd && (errno == ENOSPC || errno == EDQUOT) && letGoOfLockFile(*file.claim)) continue;
    if (!fd) return failedWithErrno(FailedStep::kOpen);
    file.name = name;
    if (mode) fchmod(fd.fd, *mode & 07777);
    file.fd = std::move(fd);
    return Failure{};
  }
  return failedWithErrno(FailedStep::kOpen);
}

Failure completeTemporaryFile(TemporaryFile& file) {
  Failure synced = fsync(file.fd.fd) == 0 ? Failure{} : failedWithErrno(FailedStep::kWrite);
  Failure closed = closeDescriptor(file.fd);
  if (!synced) errno = synced.error;
  return synced ? synced : closed;
}

Failure moveTemporaryFile(TemporaryFile& file, const std::string& name) {
  if (renameat(file.folder, file.name.c_str(), file.folder, name.c_str()) != 0)
    return failedWithErrno(FailedStep::kWrite);
  file.name.clear();
  return Failure{};
}

void discardTemporaryFile(TemporaryFile& file) {
  int error = errno;
  file.fd = Descriptor();
  if (!file.name.empty()) removeFile(file.folder, file.name);
  file.name.clear();
  errno = error;
}

Failure syncFolder(int folder) {
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || fsync(fd.fd) == 0 || errno == EINVAL) return Failure{};
  return failedWithErrno(FailedStep::kWrite);
}

bool folderTakesNoRemovals(int folder) {
  // Opened again, as the folder may be held by a path-only descriptor.
  Descriptor fd(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  int flags = 0;
  return ioctl(fd.fd, FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

Failure writeWholeFile(int folder, const std::string& name, std::span<const uint8_t> bytes,
                       std::optional<mode_t> mode, std::optional<FileOwner> owner,
                       Durability durability) {
  HeldSignals held;
  TemporaryFile file;
  if (Failure failed = createTemporaryFile(folder, mode, file)) return failed;
  giveTo(file.fd.fd, owner);
  const bool synced = durability == Durability::kSynced;
  if (Failure failed = writeAllBytes(file.fd.fd, bytes.data(), bytes.size())) return failed;
  if (Failure failed = synced ? completeTemporaryFile(file) : closeDescriptor(file.fd))
    return failed;
  if (Failure failed = moveTemporaryFile(file, name)) return failed;
  if (synced) syncFolder(folder);
  return Failure{};
}
