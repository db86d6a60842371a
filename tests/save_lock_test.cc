// Two runs that save one saved game at nearly the same moment: the second
// waits for the first to finish, then finds the file changed and writes
// nothing until told again. The lock is the saved game's own, not its
// folder's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

constexpr int64_t kPartyBit = 8 * 500 + 1;
using testing_support::kPrompt;

using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{4096, kPartyBit, 7};

bool waitForFile(const std::string& path) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Whether a new file of a save lies in `folder`, locked by the save
// before it takes the name.
bool newFileLocked(const std::string& folder) {
  for (const std::string& name : TempDir::listOf(folder)) {
    if (name.rfind(".tavrin-", 0) != 0) continue;
    int fd = open((folder + "/" + name).c_str(), O_WRONLY);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    bool locked = fd >= 0 && fcntl(fd, F_OFD_SETLK, &whole) != 0;
    if (fd >= 0) close(fd);
    return locked;
  }
  return false;
}

// Where the saved game lies: a folder that others may read, or one that
// its owner may write and search but not read, which no lock on the folder
// could be had in. Such a folder is its owner's only when the run is
// another user's than root, who reads every folder.
struct SavesFolder {
  const char* what;
  mode_t mode;
  bool unprivileged;
};

void makeSavesFolder(const TempDir& dir, const TempDir& marks, const SavesFolder& folder,
                     const Bytes& game) {
  chmod(dir.path().c_str(), 0755);
  chmod(marks.path().c_str(), 0777);
  mkdir(dir.file("saves").c_str(), 0755);
  writeFileBytes(dir.file("saves/game.sav"), game);
  if (folder.unprivileged) {
    chown(dir.file("saves").c_str(), 65534, 65534);
    chown(dir.file("saves/game.sav").c_str(), 65534, 65534);
  }
  chmod(dir.file("saves").c_str(), folder.mode);
}

TEST(SaveLock, SecondOfTwoRunsThatQuitTogetherIsWarnedAndWritesNothing) {
  const SavesFolder folders[] = {{"a folder others may read", 0755, false},
                                 {"a folder its owner may not read", 0333, true}};
  for (const SavesFolder& folder : folders) {
    SCOPED_TRACE(folder.what);
    if (folder.unprivileged && geteuid() != 0) continue;  // the folder would be unreadable to all
    TempDir dir, marks;
    const Bytes old = gameWithHealth(kGame, 41);
    makeSavesFolder(dir, marks, folder, old);
    // The first run holds the lock while it syncs its new file, before it
    // touches the saved game, long enough for the second to make its first
    // check and reach the lock.
    RunOptions delayed = testing_support::preloading(
        TAVRIN_SAVE_FAULTS,
        {"TAVRIN_DELAY=fsync:500", "TAVRIN_DELAY_MARK=" + marks.file("syncing")});
    RunOptions plain;
    delayed.unprivileged = plain.unprivileged = folder.unprivileged;
    LiveTavrin first(dir.path(), {"saves/game.sav", "ELSKAR"}, delayed);
    LiveTavrin second(dir.path(), {"saves/game.sav", "ELSKAR"}, plain);
    ASSERT_TRUE(first.waitFor(kPrompt));
    ASSERT_TRUE(second.waitFor(kPrompt));
    first.type("A=1\nQUIT\n");
    ASSERT_TRUE(waitForFile(marks.file("syncing")));
    EXPECT_TRUE(newFileLocked(dir.file("saves")));
    second.type("A=2\nQUIT\n");
    RunResult firstRun = first.finish();
    EXPECT_EQ(firstRun.err, "");
    EXPECT_EQ(firstRun.status, 0);
    ASSERT_TRUE(second.waitFor(kPrompt));
    ASSERT_TRUE(second.waitFor(kPrompt));  // the screen again after the warning
    RunResult secondRun = second.finish();
    EXPECT_EQ(secondRun.err,
              "WARNING: saved game file 'saves/game.sav' has changed since it was loaded; "
              "QUIT again to write over it, or ABORT\n"
              "WARNING: end of input, changes not saved\n");
    EXPECT_EQ(secondRun.status, 10);
    EXPECT_EQ(readFileBytes(dir.file("saves/game.sav")), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file("saves/game.bak")), old);
    EXPECT_EQ(TempDir::listOf(dir.file("saves")), (Names{"game.bak", "game.sav"}));
  }
}

// Anyone who may read the folder can lock it, so no save waits for that.
TEST(SaveLock, ReaderOfTheFolderHoldingItsLockHoldsUpNoSave) {
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  writeFileBytes(dir.file("saves/game.sav"), gameWithHealth(kGame, 41));
  int folder = open(dir.file("saves").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(folder, LOCK_EX), 0);
  RunResult run = runTavrin(dir.path(), {"saves/game.sav", "ELSKAR"}, "A=1\nQUIT\n");
  close(folder);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("saves/game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("saves/game.bak")), gameWithHealth(kGame, 41));
}

TEST(SaveLock, FileSystemWithoutLocksSavesWithoutOne) {
  for (int error : {EINVAL, ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
    RunResult run =
        runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n",
                  testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                              {"TAVRIN_LOCK_ERROR=" + std::to_string(error)}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 41));
    EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));  // no lock file of the run's
  }
}

}  // namespace
