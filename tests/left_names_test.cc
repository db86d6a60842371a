// What a save that is killed leaves, and what a later save does with it:
// the temporary names of a run that is gone, beside the saved game and in
// the history folder, are taken away by the next save in that folder, an
// old backup that the killed run had set aside going back under its name;
// the names of a run that is still at work are left to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

using fixtures::gameWithHealth;
// Large enough to be copied for the history while it is saved.
constexpr fixtures::SampleGame kGame{(std::size_t{9} << 20) + 3, 8 * (int64_t{4} << 20) + 5, 13};
constexpr fixtures::SampleGame kOther{4096, 8 * 700 + 2, 17};
const Bytes kOldBackup = {'o', 'l', 'd'};

// A game folder beside a state folder whose history folder is there
// already, as after any earlier save: game.sav with its backup, and a
// second game, other.sav, that has none.
struct Folders {
  TempDir dir, state, io;
  std::string history() const { return state.file("tavrin/backups"); }
  Folders() {
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
    writeFileBytes(dir.file("game.bak"), kOldBackup);
    writeFileBytes(dir.file("other.sav"), gameWithHealth(kOther, 41));
    mkdir(state.file("tavrin").c_str(), 0700);
    mkdir(history().c_str(), 0700);
  }
};

std::string edit(int32_t health) { return "A=" + std::to_string(health) + "\nQUIT\n"; }

RunOptions withFaults(const Folders& folders, std::vector<std::string> faults) {
  faults.push_back("XDG_STATE_HOME=" + folders.state.path());
  return testing_support::preloading(TAVRIN_SAVE_FAULTS, faults);
}

// The names of a run's own that lie in `folder`.
Names temporaryNames(const std::string& folder) {
  Names found;
  for (const std::string& name : TempDir::listOf(folder))
    if (name.rfind(".tavrin-", 0) == 0) found.push_back(name);
  return found;
}

// What the history holds beside the records and any temporary name: the
// copies' contents.
std::multiset<Bytes> copiesIn(const std::string& history) {
  std::multiset<Bytes> copies;
  for (const std::string& name : TempDir::listOf(history))
    if (name.rfind(".tavrin-", 0) != 0 && !name.ends_with(".party") && !name.ends_with("last-save"))
      copies.insert(readFileBytes(history + "/" + name));
  return copies;
}

// Starts an edit of game.sav that stops at the rename the faults name,
// and waits until it is there.
pid_t startStoppedSave(const Folders& folders, std::vector<std::string> faults) {
  writeFileText(folders.io.file("in"), edit(1));
  faults.push_back("TAVRIN_DELAY_MARK=" + folders.io.file("stopped"));
  pid_t child = testing_support::startTavrin(folders.dir.path(), {"game.sav", "ELSKAR"},
                                             folders.io.file("in"), folders.io.file("out"),
                                             folders.io.file("err"), withFaults(folders, faults));
  for (int wait = 0; wait < 4000 && access(folders.io.file("stopped").c_str(), F_OK) != 0; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return child;
}

// Where the killed save stops: at the exchange of the old backup with the
// second name of the game, or, where the file system cannot exchange,
// once the old backup is set aside and its name is free.
struct KillCase {
  const char* what;
  std::vector<std::string> faults;
  bool sameGameAfter;  // the save after it is of game.sav; else of other.sav
};

TEST(LeftNames, ASaveKilledMidwayLeavesNothingPastTheNextSave) {
  const KillCase cases[] = {
      {"killed at the exchange of the backups", {"TAVRIN_DELAY=rename:60000"}, true},
      {"killed with the old backup set aside",
       {"TAVRIN_NO_EXCHANGE=1", "TAVRIN_DELAY=rename:60000", "TAVRIN_DELAY_CALL=2"},
       false},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    Folders folders;
    pid_t child = startStoppedSave(folders, c.faults);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The new file, the game's second name, the lock file (and the old
    // backup aside); the copy under way and its lock file.
    ASSERT_GE(temporaryNames(folders.dir.path()).size(), c.sameGameAfter ? 3u : 4u);
    ASSERT_EQ(temporaryNames(folders.history()).size(), 2u);
    if (!c.sameGameAfter) {
      ASSERT_FALSE(std::filesystem::exists(folders.dir.file("game.bak")));
    }

    const std::string after = c.sameGameAfter ? "game.sav" : "other.sav";
    RunResult run =
        runTavrin(folders.dir.path(), {after, "ELSKAR"}, edit(2), withFaults(folders, {}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(folders.dir.list(), c.sameGameAfter
                                      ? (Names{"game.bak", "game.sav", "other.sav"})
                                      : (Names{"game.bak", "game.sav", "other.bak", "other.sav"}));
    EXPECT_EQ(temporaryNames(folders.history()), Names{});
    if (c.sameGameAfter) {
      EXPECT_EQ(readFileBytes(folders.dir.file("game.sav")), gameWithHealth(kGame, 2));
      EXPECT_EQ(readFileBytes(folders.dir.file("game.bak")), gameWithHealth(kGame, 41));
      EXPECT_EQ(copiesIn(folders.history()), (std::multiset<Bytes>{gameWithHealth(kGame, 41)}));
    } else {
      EXPECT_EQ(readFileBytes(folders.dir.file("game.sav")), gameWithHealth(kGame, 41));
      EXPECT_EQ(readFileBytes(folders.dir.file("game.bak")), kOldBackup);  // put back
      EXPECT_EQ(readFileBytes(folders.dir.file("other.sav")), gameWithHealth(kOther, 2));
      EXPECT_EQ(copiesIn(folders.history()), (std::multiset<Bytes>{gameWithHealth(kOther, 41)}));
    }
  }
}

TEST(LeftNames, ASaveStillAtWorkKeepsItsNamesWhileAnotherSaves) {
  // The same run, not held up, for what it says.
  Folders alone;
  RunResult plain = runTavrin(alone.dir.path(), {"game.sav", "ELSKAR"}, edit(1),
                              withFaults(alone, {"TAVRIN_NO_EXCHANGE=1"}));

  Folders folders;
  pid_t child = startStoppedSave(
      folders, {"TAVRIN_NO_EXCHANGE=1", "TAVRIN_DELAY=rename:2000", "TAVRIN_DELAY_CALL=2"});
  kill(child, SIGSTOP);
  const Names inFolder = temporaryNames(folders.dir.path());
  const Names inHistory = temporaryNames(folders.history());
  ASSERT_GE(inFolder.size(), 4u);  // the new file, the second name, the old backup, the lock file
  ASSERT_EQ(inHistory.size(), 2u);
  RunResult other =
      runTavrin(folders.dir.path(), {"other.sav", "ELSKAR"}, edit(2), withFaults(folders, {}));
  EXPECT_EQ(other.err, "");
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(temporaryNames(folders.dir.path()), inFolder);
  EXPECT_EQ(temporaryNames(folders.history()), inHistory);
  kill(child, SIGCONT);
  int status = 0;
  waitpid(child, &status, 0);

  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, plain.status);
  EXPECT_EQ(readFileText(folders.io.file("out")), plain.out);
  EXPECT_EQ(readFileText(folders.io.file("err")), plain.err);
  EXPECT_EQ(folders.dir.list(), (Names{"game.bak", "game.sav", "other.bak", "other.sav"}));
  EXPECT_EQ(readFileBytes(folders.dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(folders.dir.file("game.bak")), gameWithHealth(kGame, 41));
  EXPECT_EQ(temporaryNames(folders.history()), Names{});
  EXPECT_EQ(copiesIn(folders.history()),
            (std::multiset<Bytes>{gameWithHealth(kGame, 41), gameWithHealth(kOther, 41)}));
}

// A folder with room for one file more (here the second file the run
// makes there): the run's lock file takes it first, and then goes, so that
// the save goes on as it would without one.
TEST(LeftNames, ALockFileThatTakesTheLastRoomMakesWayForTheSave) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kOther, 41));
  RunResult run =
      runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1),
                testing_support::preloading(TAVRIN_SAVE_FAULTS, {"TAVRIN_FAIL_CREATE=2"}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kOther, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kOther, 41));
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
}

}  // namespace
