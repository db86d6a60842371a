/*
 * Opens the saved game's folder afresh and polls for an exclusive flock until it is had, the wait
 * runs out or locking proves impossible.
 */
#include "files/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>

#include <cerrno>

namespace {

constexpr long kPollNanoseconds = 10 * 1000 * 1000;

long long millisecondsNow() {
  timespec now = {};
  // Monotonic, so a change of the system clock neither stretches nor cuts the wait.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

FolderLockResult lockSaveFolder(const SavedGameFile& file, int waitMilliseconds, FolderLock& lock) {
  lock.fd = Descriptor(openat(file.folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock.fd) return FolderLockResult::kWithoutLock;
  const long long deadline = millisecondsNow() + waitMilliseconds;
  for (;;) {
    if (flock(lock.fd.fd, LOCK_EX | LOCK_NB) == 0) return FolderLockResult::kLocked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) break;  // EINVAL, ENOLCK, EOPNOTSUPP: no locks here
    // Checked after a try, so a wait of 0 still makes one attempt.
    if (millisecondsNow() >= deadline) {
      lock.fd = Descriptor();
      return FolderLockResult::kBusy;
    }
    timespec pause = {0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  lock.fd = Descriptor();
  return FolderLockResult::kWithoutLock;
}
