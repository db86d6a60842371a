#include "saved_game/saved_game_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/test_support.h"

using testing_support::TempDir;
using testing_support::writeFileText;

namespace {

// Whether someone else who may write the file could lock it now.
bool lockable(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  bool free = fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole) == 0;
  if (fd >= 0) close(fd);
  return free;
}

ino_t inodeOf(int fd) {
  struct stat info = {};
  fstat(fd, &info);
  return info.st_ino;
}

SavedGameFile located(const std::string& path) {
  SavedGameFile file;
  EXPECT_FALSE(locateSavedGame(path, file));
  return file;
}

TEST(SavedGameLock, HeldUntilItGoesAndRefusedWhileHeldElsewhere) {
  TempDir dir;
  writeFileText(dir.file("game.sav"), "game");
  SavedGameFile file = located(dir.file("game.sav"));
  {
    SavedGameLock lock;
    EXPECT_FALSE(lockSavedGame(file, 0, lock));
    EXPECT_NE(lock.fd.fd, -1);
    EXPECT_FALSE(lockable(dir.file("game.sav")));
    SavedGameLock second;
    EXPECT_EQ(lockSavedGame(file, 30, second).step, FailedStep::kLockBusy);
    EXPECT_EQ(second.fd.fd, -1);
  }
  EXPECT_TRUE(lockable(dir.file("game.sav")));
}

// A lock held elsewhere, by another open file: `type` on the whole file.
int lockedElsewhere(const std::string& path, short type) {
  int fd = open(path.c_str(), type == F_RDLCK ? O_RDONLY : O_WRONLY);
  struct flock whole = {};
  whole.l_type = type;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
  return fd;
}

// The wait runs for its whole length against a lock held elsewhere, and
// says at its end whether that was a read lock; no timer of the process's
// is touched meanwhile. A lock let go during the wait is taken then.
TEST(SavedGameLock, AWaitEndsAtItsLengthNamingAReadLockOrTakesTheLockLetGo) {
  TempDir dir;
  writeFileText(dir.file("game.sav"), "game");
  SavedGameFile file = located(dir.file("game.sav"));
  for (short type : {short{F_WRLCK}, short{F_RDLCK}}) {
    SCOPED_TRACE(type == F_RDLCK ? "read lock" : "write lock");
    int other = lockedElsewhere(dir.file("game.sav"), type);
    SavedGameLock lock;
    const auto start = std::chrono::steady_clock::now();
    Failure failed = lockSavedGame(file, 60, lock);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(failed.step, type == F_RDLCK ? FailedStep::kReadLocked : FailedStep::kLockBusy);
    EXPECT_EQ(failed.error, EAGAIN);
    EXPECT_GE(waited, std::chrono::milliseconds(60));
    EXPECT_EQ(lock.fd.fd, -1);
    itimerval timer = {};
    getitimer(ITIMER_REAL, &timer);
    EXPECT_EQ(timer.it_value.tv_sec + timer.it_value.tv_usec, 0);
    close(other);
  }
  int other = lockedElsewhere(dir.file("game.sav"), F_WRLCK);
  std::thread letGo([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    close(other);
  });
  SavedGameLock lock;
  EXPECT_FALSE(lockSavedGame(file, 5000, lock));
  letGo.join();
  EXPECT_NE(lock.fd.fd, -1);
  EXPECT_FALSE(lockable(dir.file("game.sav")));
}

TEST(SavedGameLock, NameWithoutAFileHasNoLockAndAFolderThereIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const TempDir& dir);
    FailedStep step;
    int error;
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&) {}, FailedStep::kNone, 0},
      {"a link", [](const TempDir& dir) { symlink("real.sav", dir.file("game.sav").c_str()); },
       FailedStep::kNone, 0},
      {"a folder", [](const TempDir& dir) { mkdir(dir.file("game.sav").c_str(), 0755); },
       FailedStep::kOpen, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFileText(dir.file("real.sav"), "game");
    SavedGameFile file = located(dir.file("game.sav"));
    c.make(dir);
    SavedGameLock lock;
    Failure failed = lockSavedGame(file, 0, lock);
    EXPECT_EQ(failed.step, c.step);
    EXPECT_EQ(failed.error, c.error);
    EXPECT_EQ(lock.fd.fd, -1);
    EXPECT_TRUE(lockable(dir.file("real.sav")));  // a link's target is never opened
  }
}

// With no file at the name the folder is asked instead: an ordinary user
// may not make the new file in a folder of root's that only root may write.
TEST(SavedGameLock, NameWithoutAFileInAFolderThatRefusesWritingIsRefusedNeedRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root, who can become another user";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  pid_t user = fork();
  if (user == 0) {
    SavedGameFile file;
    SavedGameLock lock;
    Failure failed;
    bool refused = setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0 &&
                   !locateSavedGame(dir.file("game.sav"), file) &&
                   (failed = lockSavedGame(file, 0, lock)).step == FailedStep::kOpen &&
                   failed.error == EACCES;
    _exit(refused ? 0 : 1);
  }
  int status = -1;
  waitpid(user, &status, 0);
  EXPECT_EQ(status, 0);
}

// Another save holds the old file, puts a new one under the name, locked,
// and lets the old one go: the wait goes on, for the new file.
TEST(SavedGameLock, FileReplacedDuringTheWaitIsLockedInItsStead) {
  TempDir dir;
  writeFileText(dir.file("game.sav"), "old");
  writeFileText(dir.file("new.sav"), "new");
  SavedGameFile file = located(dir.file("game.sav"));
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t other = fork();
  if (other == 0) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    int old = open(dir.file("game.sav").c_str(), O_WRONLY);
    int made = open(dir.file("new.sav").c_str(), O_WRONLY);
    bool held = fcntl(old, F_OFD_SETLK, &whole) == 0 && fcntl(made, F_OFD_SETLK, &whole) == 0;
    if (!held || write(ready[1], "!", 1) != 1) _exit(1);
    usleep(300 * 1000);
    rename(dir.file("new.sav").c_str(), dir.file("game.sav").c_str());
    close(old);
    usleep(200 * 1000);
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  struct stat replacement;
  ASSERT_EQ(stat(dir.file("new.sav").c_str(), &replacement), 0);
  SavedGameLock lock;
  EXPECT_FALSE(lockSavedGame(file, 5000, lock));
  EXPECT_EQ(inodeOf(lock.fd.fd), replacement.st_ino);
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_EQ(status, 0);
}

TEST(SavedGameLock, NewFileIsHeldWithTheLock) {
  TempDir dir;
  writeFileText(dir.file("new.sav"), "new");
  int made = open(dir.file("new.sav").c_str(), O_RDWR);
  {
    SavedGameLock lock;
    lockNewFile(made, lock);
    close(made);  // the lock keeps a descriptor of its own
    EXPECT_FALSE(lockable(dir.file("new.sav")));
  }
  EXPECT_TRUE(lockable(dir.file("new.sav")));
}

}  // namespace
