#include "saved_game/saved_game_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "files/regular_file.h"

namespace {

// How often a save that waits tries the lock again.
constexpr long kTryAgainNanoseconds = 5 * 1000 * 1000;

long long millisecondsNow() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A write lock on the whole file, however it grows.
struct flock wholeFile() {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return whole;
}

bool heldElsewhere(int error) { return error == EAGAIN || error == EACCES; }

// How a wait for the lock on an open file ended.
enum class LockTaken {
  kLocked,
  kNone,        // the file system keeps no such locks
  kBusy,        // another held it for the whole wait
  kReadLocked,  // and what held it at the end was a read lock
};

// How a wait that ran out ended: on a read lock, when the lock that stands
// in the way now is one.
LockTaken waitRanOut(int fd) {
  struct flock inTheWay = wholeFile();
  if (fcntl(fd, F_OFD_GETLK, &inTheWay) == 0 && inTheWay.l_type == F_RDLCK)
    return LockTaken::kReadLocked;
  return LockTaken::kBusy;
}

// Takes the write lock on `fd`, trying until `deadline`. Any failure but
// the wait's (EINVAL, ENOLCK, EOPNOTSUPP: no such locks here) means the
// save goes on without one.
LockTaken writeLock(int fd, long long deadline) {
  for (;;) {
    struct flock whole = wholeFile();
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return LockTaken::kLocked;
    if (!heldElsewhere(errno)) return LockTaken::kNone;
    if (millisecondsNow() >= deadline) return waitRanOut(fd);
    const timespec pause = {0, kTryAgainNanoseconds};
    nanosleep(&pause, nullptr);
  }
}

Failure busy() { return Failure{FailedStep::kLockBusy, EAGAIN, nullptr}; }

// After an open for writing that failed: whether the name holds no file
// (nothing, or a link) in a folder this run may write and search. False,
// with errno, when the save may not go on.
bool nothingToLock(const SavedGameFile& file) {
  if (errno != ENOENT && errno != ELOOP) return false;
  return faccessat(file.folder.fd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// Whether the name still holds the file that was opened as `opened`.
bool stillAtName(const SavedGameFile& file, const struct stat& opened) {
  struct stat now;
  return fstatat(file.folder.fd, file.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
}

}  // namespace

Failure lockSavedGame(const SavedGameFile& file, int waitMilliseconds, SavedGameLock& lock) {
  const long long deadline = millisecondsNow() + waitMilliseconds;
  for (;;) {
    struct stat opened;
    // Where the folder's check ran, its reason is the one told.
    if (openRegularFile(file.folder.fd, file.name, O_WRONLY | O_NOFOLLOW, lock.fd, opened))
      return nothingToLock(file) ? Failure{} : failedWithErrno(FailedStep::kOpen);
    LockTaken taken = writeLock(lock.fd.fd, deadline);
    if (taken != LockTaken::kLocked) {
      lock.fd = Descriptor();
      if (taken == LockTaken::kReadLocked) return Failure{FailedStep::kReadLocked, EAGAIN, nullptr};
      return taken == LockTaken::kBusy ? busy() : Failure{};
    }
    if (stillAtName(file, opened)) return Failure{};
    // Another save put a new file under the name while this one waited.
    lock.fd = Descriptor();
    if (millisecondsNow() >= deadline) return busy();
  }
}

void lockNewFile(int fd, SavedGameLock& lock) {
  lock.newFile = Descriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  struct flock whole = wholeFile();
  if (lock.newFile && fcntl(lock.newFile.fd, F_OFD_SETLK, &whole) != 0) lock.newFile = Descriptor();
}
