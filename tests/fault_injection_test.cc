// Saves that fail or are cut short on purpose: whatever happens, the path
// holds the complete old saved game or the complete new one, and the backup
// holds what it held before or the old saved game.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int64_t kPartyBit = 8 * 1000 + 3;

Bytes gameWithHealth(int32_t health, std::size_t bytes) {
  auto party = fixtures::sampleParty();
  party[0].stats[0] = health;
  return fixtures::buildSavedGame(party, kPartyBit, bytes, 11);
}

// The files a save may leave behind when it is killed, which the program
// never sees.
void removeTemporaryFiles(const TempDir& dir) {
  for (const std::string& name : dir.list())
    if (name.rfind(".tavrin-", 0) == 0) unlink(dir.file(name).c_str());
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
    Bytes old = gameWithHealth(41, c.gameBytes);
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
  writeFileBytes(dir.file("saves/game.sav"), gameWithHealth(41, 4096));
  LiveTavrin tavrin(dir.path(), {"saves/game.sav", "ELSKAR"});
  ASSERT_TRUE(tavrin.waitFor("TAVR> "));
  unlink(dir.file("saves/game.sav").c_str());
  rmdir(dir.file("saves").c_str());
  tavrin.type("QUIT\n");  // no file at all: changed since it was loaded
  ASSERT_TRUE(tavrin.waitFor("TAVR> "));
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
  Bytes old = gameWithHealth(41, 4096);
  writeFileBytes(dir.file("game.sav"), old);
  mkdir(dir.file(".tavrin-XXXXXX").c_str(), 0755);
  ASSERT_EQ(symlink("game.sav", dir.file(".tavrin-000000").c_str()), 0);
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(1, 4096));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{".tavrin-000000", ".tavrin-XXXXXX", "game.bak",
                                                  "game.sav"}));
}

// Starts tavrin on game.sav in `dir` with the edit script as its input.
pid_t startEdit(const TempDir& dir) {
  return testing_support::startTavrin(dir.path(), {"game.sav", "ELSKAR"}, dir.file("in"),
                                      "/dev/null", "/dev/null");
}

TEST(FaultInjection, KilledAtAnyMomentLosesNothing) {
  TempDir dir;
  const std::size_t size = 8 << 20;
  const Bytes old = gameWithHealth(41, size);
  const Bytes changed = gameWithHealth(1, size);
  const Bytes oldBackup = {'o', 'l', 'd'};
  writeFileText(dir.file("in"), "A=1\nQUIT\n");
  // Fresh files each time: a kill between the two renames leaves the saved
  // game and its backup as two names of one file.
  auto reset = [&] {
    unlink(dir.file("game.sav").c_str());
    unlink(dir.file("game.bak").c_str());
    writeFileBytes(dir.file("game.sav"), old);
    writeFileBytes(dir.file("game.bak"), oldBackup);
  };
  // A whole run first, to spread the kills over the time it takes.
  reset();
  auto start = std::chrono::steady_clock::now();
  waitpid(startEdit(dir), nullptr, 0);
  auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(readFileBytes(dir.file("game.sav")), changed);

  int completed = 0, untouched = 0;
  for (int step = 0; step <= 30; ++step) {
    SCOPED_TRACE(step);
    reset();
    pid_t child = startEdit(dir);
    std::this_thread::sleep_for(whole * step / 20);  // up to half as long again
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    Bytes now = readFileBytes(dir.file("game.sav"));
    Bytes backup = readFileBytes(dir.file("game.bak"));
    ASSERT_TRUE(now == old || now == changed);
    ASSERT_TRUE(backup == oldBackup || backup == old);
    if (now == changed) {
      EXPECT_EQ(backup, old);
    }
    completed += now == changed;
    untouched += backup == oldBackup;
    removeTemporaryFiles(dir);
  }
  EXPECT_GT(completed, 0);  // the kills reach past the end of a save
  EXPECT_GT(untouched, 0);  // and start before it
}

}  // namespace
