// Saves that fail or are cut short on purpose: whatever happens, the path
// holds the complete old saved game or the complete new one, and the backup
// holds what it held before or the old saved game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

constexpr int64_t kPartyBit = 8 * 1000 + 3;

using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{4096, kPartyBit, 11};

// Another program writes to the saved game after the editor has measured
// it and before it reads it: the load fails rather than take the bytes the
// measure promised, and nothing is written.
TEST(FaultInjection, SavedGameThatGrowsWhileItIsLoaded) {
  TempDir dir;
  Bytes game = gameWithHealth(kGame, 41);
  writeFileBytes(dir.file("game.sav"), game);
  RunResult run =
      runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "QUIT\n",
                testing_support::preloading(TAVRIN_GROWING_FILE, {"TAVRIN_GROW_ON_READ=/game.sav"}));
  EXPECT_EQ(run.err, "ERROR: Could not read saved game file 'game.sav'\n");
  EXPECT_EQ(run.status, 10);
  game.push_back('!');
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);  // grown, and no more
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"game.sav"}));
}

TEST(FaultInjection, WriteCutShortByTheFileSizeLimit) {
  // SIGXFSZ at its default, as a shell leaves it: the limit is a failed write
  // like a full disk. The run goes on after the message, and the end of the
  // input ends it with status 10. The messages and the screens go to files
  // under the same limit.
  struct Case {
    std::size_t gameBytes;
    rlim_t limit;
    bool oldBackup;
    std::string lostOutput;  // the screens themselves are cut short too
  };
  const Case cases[] = {
      {2048, 512, false, "WARNING: could not write standard output: File too large\n"},
      {256 << 10, 4096, true, ""},
      {256 << 10, (256 << 10) - 1, true, ""},
  };
  const Bytes oldBackup = {'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.gameBytes << " bytes, limit " << c.limit);
    TempDir dir;
    Bytes old = gameWithHealth(kGame, 41, c.gameBytes);
    writeFileBytes(dir.file("game.sav"), old);
    if (c.oldBackup) writeFileBytes(dir.file("game.bak"), oldBackup);
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n", c.limit);
    EXPECT_EQ(run.err,
              "ERROR: could not write output file 'game.sav': File too large\n"
              "WARNING: end of input, changes not saved\n" +
                  c.lostOutput);
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), old);
    if (c.oldBackup) {
      EXPECT_EQ(readFileBytes(dir.file("game.bak")), oldBackup);
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"game.bak", "game.sav"}));
    } else {
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"game.sav"}));
    }
  }
}

TEST(FaultInjection, FolderRemovedWhileEditing) {
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  writeFileBytes(dir.file("saves/game.sav"), gameWithHealth(kGame, 41));
  LiveTavrin tavrin(dir.path(), {"saves/game.sav", "ELSKAR"});
  ASSERT_TRUE(tavrin.waitFor(std::string(kPromptText)));
  unlink(dir.file("saves/game.sav").c_str());
  rmdir(dir.file("saves").c_str());
  tavrin.type("QUIT\n");  // no file at all: changed since it was loaded
  ASSERT_TRUE(tavrin.waitFor(std::string(kPromptText)));
  tavrin.type("QUIT\n");
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.err,
            "WARNING: saved game file 'saves/game.sav' has changed since it was loaded; QUIT "
            "again to write over it, or ABORT\n"
            "ERROR: could not open output file 'saves/game.sav': No such file or directory\n"
            "WARNING: end of input, changes not saved\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_TRUE(dir.list().empty());
}

TEST(FaultInjection, TemporaryNameTakenByAFolderStillSaves) {
  // The temporary file gets a fresh name each time: nothing standing beside
  // the saved game can be overwritten or followed.
  TempDir dir;
  Bytes old = gameWithHealth(kGame, 41);
  writeFileBytes(dir.file("game.sav"), old);
  mkdir(dir.file(".tavrin-XXXXXX").c_str(), 0755);
  ASSERT_EQ(symlink("game.sav", dir.file(".tavrin-000000").c_str()), 0);
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{".tavrin-000000", ".tavrin-XXXXXX", "game.bak",
                                                  "game.sav"}));
}

// The files a save may leave behind when it is killed, which the program
// never sees.
void removeTemporaryFiles(const TempDir& dir) {
  for (const std::string& name : dir.list())
    if (name.rfind(".tavrin-", 0) == 0) unlink(dir.file(name).c_str());
}

// Killed after each step of the run in turn (each write to a file, sync,
// rename and link, from the first to the last), the path holds the
// complete old saved game or the complete new one, and the backup what it
// held before or the old saved game. The game is small enough to be saved
// by the run's own thread alone, so that the steps are the same each run.
TEST(FaultInjection, KilledAtAnyMomentLosesNothing) {
  TempDir dir;
  const Bytes old = gameWithHealth(kGame, 41);
  const Bytes changed = gameWithHealth(kGame, 1);
  const Bytes oldBackup = {'o', 'l', 'd'};
  writeFileText(dir.file("in"), "A=1\nQUIT\n");
  int completed = 0, untouched = 0, step = 1;
  for (;; ++step) {
    SCOPED_TRACE(step);
    ASSERT_LT(step, 100) << "the run never got to its end";
    // Fresh files each time: a kill between the two renames leaves the
    // saved game and its backup as two names of one file; and a history of
    // its own, so that no run finds the copies of another.
    TempDir state;
    unlink(dir.file("game.sav").c_str());
    unlink(dir.file("game.bak").c_str());
    writeFileBytes(dir.file("game.sav"), old);
    writeFileBytes(dir.file("game.bak"), oldBackup);
    const pid_t child = testing_support::startTavrin(
        dir.path(), {"game.sav", "ELSKAR"}, dir.file("in"), "/dev/null", dir.file("err"),
        testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                    {"TAVRIN_KILL_AFTER=" + std::to_string(step),
                                     "XDG_STATE_HOME=" + state.path()}));
    int status = 0;
    waitpid(child, &status, 0);
    const Bytes now = readFileBytes(dir.file("game.sav"));
    const Bytes backup = readFileBytes(dir.file("game.bak"));
    if (!WIFSIGNALED(status)) {
      // Past the last step: the whole run, which saved.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(readFileText(dir.file("err")), "");
      EXPECT_EQ(now, changed);
      EXPECT_EQ(backup, old);
      break;
    }
    ASSERT_EQ(WTERMSIG(status), SIGKILL);
    ASSERT_TRUE(now == old || now == changed);
    ASSERT_TRUE(backup == oldBackup || backup == old);
    if (now == changed) {
      EXPECT_EQ(backup, old);
    }
    completed += now == changed;
    untouched += backup == oldBackup;
    removeTemporaryFiles(dir);
  }
  EXPECT_GT(completed, 0);  // the kills reach past the end of the save
  EXPECT_GT(untouched, 0);  // and start before it
  // The steps of a save: the new file's write and sync, the backup's name,
  // the rename into place and the folder's sync, at the least.
  EXPECT_GE(step, 6);
}

}  // namespace
