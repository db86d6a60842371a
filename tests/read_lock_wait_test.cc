// A reader that locks the saved game holds up a save as any lock does,
// but only a reader who may open it: a game only its owner can read is held
// up by no other user. (How a wait that ends on a read lock is told is the
// save's own test, with a wait of milliseconds.)
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

constexpr uid_t kOtherUser = 65534;

// Another program that reads the game: a process of its own (as another
// user, where the tests run as root) that opens it for reading and holds a
// record lock to read it, until the test lets it go.
class LockingReader {
 public:
  explicit LockingReader(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      char said = holdReadLock(path) ? 'y' : 'n';
      if (write(ready[1], &said, 1) != 1) _exit(1);
      while (read(release[0], &said, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char said = 'n';
    locked_ = read(ready[0], &said, 1) == 1 && said == 'y';
    close(ready[0]);
  }
  ~LockingReader() {
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  LockingReader(const LockingReader&) = delete;
  LockingReader& operator=(const LockingReader&) = delete;

  bool locked() const { return locked_; }

 private:
  // In the child: the lock is the process's, and goes when it ends.
  static bool holdReadLock(const std::string& path) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 ||
                           setuid(kOtherUser) != 0))
      return false;
    int fd = open(path.c_str(), O_RDONLY);
    struct flock whole = {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    return fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0;
  }

  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// The game in a folder that others may search, readable by all.
Bytes sharedGame(const TempDir& dir, mode_t mode) {
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.file("saves").c_str(), 0755);
  const Bytes game = fixtures::sampleGameWithHealth(41, 4096, 8 * 300 + 1, 9);
  writeFileBytes(dir.file("saves/game.sav"), game);
  chmod(dir.file("saves/game.sav").c_str(), mode);
  return game;
}

// Another user may not open a game only its owner can read, so has no lock
// to hold it up with.
TEST(ReadLockWait, AGameOnlyItsOwnerCanReadIsHeldUpByNoOtherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read as another user";
  TempDir dir;
  sharedGame(dir, 0600);
  LockingReader reader(dir.file("saves/game.sav"));
  EXPECT_FALSE(reader.locked());
  RunResult run = runTavrin(dir.path(), {"saves/game.sav", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fixtures::readMember(readFileBytes(dir.file("saves/game.sav")), 8 * 300 + 1).stats[0],
            1);
}

}  // namespace
