/*
 * Takes an exclusive flock on the folder of a saved game, trying again at short intervals until
 * the wait runs out. The lock lasts as long as the descriptor that FolderLock owns.
 */
#include "bitimage/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr long kPollNanoseconds = 10 * 1000 * 1000;

long long millisecondsNow() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

FolderLock::~FolderLock() {
  if (fd >= 0) close(fd);  // closing the last descriptor lets the lock go
}

FolderLockResult lockSaveFolder(const SavedGameFile& file, int waitMilliseconds, FolderLock& lock) {
  // The held folder is an O_PATH descriptor, which flock refuses, so the folder is opened again
  // for reading.
  lock.fd = openat(file.folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.fd < 0) return FolderLockResult::kWithoutLock;
  const long long deadline = millisecondsNow() + waitMilliseconds;
  for (;;) {
    if (flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return FolderLockResult::kLocked;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) break;  // EINVAL, ENOLCK, EOPNOTSUPP: no locks here
    // Checked after a try, so a wait of 0 still makes one.
    if (millisecondsNow() >= deadline) {
      close(lock.fd);
      lock.fd = -1;
      return FolderLockResult::kBusy;
    }
    timespec pause = {0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  close(lock.fd);
  lock.fd = -1;
  return FolderLockResult::kWithoutLock;
}
