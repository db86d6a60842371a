// Every step of a save failing in turn, on file systems with and without
// hard links and the exchange of two names: the saved game's name holds
// the old game or the new one at every moment, a failure leaves the saved
// game and its backup as they were, and a retry of the same run saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <set>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

constexpr int64_t kPartyBit = 8 * 600 + 5;
using testing_support::kPrompt;
const std::string kFailed = "ERROR: could not write output file 'game.sav': ";

using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{4096, kPartyBit, 3};

// The hash the fault library writes for each state of the watched name.
std::string hashOf(const Bytes& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::set<std::string> statesSeen(const std::string& log) {
  std::set<std::string> seen;
  std::string text = readFileText(log);
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1)
    seen.insert(text.substr(start, end - start));
  return seen;
}

nlink_t linksOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_nlink;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct FileSystem {
  const char* what;
  bool links;
  bool exchange;
};

// How a test's name shows the case.
void PrintTo(const FileSystem& fileSystem, std::ostream* out) { *out << fileSystem.what; }

std::vector<std::string> settingsFor(const FileSystem& fileSystem) {
  std::vector<std::string> settings;
  if (!fileSystem.links) settings.push_back("TAVRIN_REFUSE_LINKS=1");
  if (!fileSystem.exchange) settings.push_back("TAVRIN_NO_EXCHANGE=1");
  return settings;
}

struct Fault {
  const char* setting;  // the n-th call of this kind fails
  const char* reason;
  // How many calls of the kind a save makes.
  int (*steps)(const FileSystem& fileSystem, bool backupBefore);
};

class SaveByRename : public testing::TestWithParam<FileSystem> {};

INSTANTIATE_TEST_SUITE_P(SaveSteps, SaveByRename,
                         testing::Values(FileSystem{"LinksAndExchange", true, true},
                                         FileSystem{"LinksNoExchange", true, false},
                                         FileSystem{"NoLinksExchange", false, true},
                                         FileSystem{"NoLinksNoExchange", false, false}),
                         [](const testing::TestParamInfo<FileSystem>& param) {
                           return std::string(param.param.what);
                         });

// The games of a run: the file as loaded, as saved, and an older backup.
struct RunGames {
  Bytes old, saved, oldBackup;
  std::set<std::string> whole;  // the hashes of a whole game
};

// One run whose nth step of the fault's kind fails; `failed` says whether
// the save failed (and the second QUIT saved).
void saveWithNthFault(const FileSystem& fileSystem, bool backupBefore, const Fault& fault, int n,
                      const RunGames& games, bool& failed) {
  SCOPED_TRACE(testing::Message() << fileSystem.what << (backupBefore ? ", backup" : "") << ", "
                                  << fault.setting << "=" << n);
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), games.old);
  if (backupBefore) writeFileBytes(dir.file("game.bak"), games.oldBackup);
  std::string log = dir.path() + ".watch";
  std::vector<std::string> settings = settingsFor(fileSystem);
  settings.push_back(fault.setting + std::string("=") + std::to_string(n));
  settings.push_back("TAVRIN_WATCH=" + dir.file("game.sav"));
  settings.push_back("TAVRIN_WATCH_LOG=" + log);
  LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"},
                    testing_support::preloading(TAVRIN_SAVE_FAULTS, settings));
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  tavrin.type("A=1\nQUIT\n");
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  failed = tavrin.waitFor(kPrompt);  // a failed save shows the screen again
  if (failed) {
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), games.old);
    if (backupBefore) {
      EXPECT_EQ(readFileBytes(dir.file("game.bak")), games.oldBackup);
    }
    EXPECT_EQ(dir.list(),
              backupBefore ? (Names{"game.bak", "game.sav"}) : Names{"game.sav"});
    EXPECT_EQ(linksOf(dir.file("game.sav")), 1u);
    tavrin.type("QUIT\n");  // the same run again: not changed on its own account
  }
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.status, 0);
  if (failed) {
    EXPECT_EQ(run.err.rfind(kFailed, 0), 0u) << run.err;
    EXPECT_TRUE(endsWith(run.err, std::string(fault.reason) + "\n")) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  } else if (!run.err.empty()) {
    // The fault met a step after the save, its copy in the history or the
    // records of where the party is, which leaves the save standing.
    EXPECT_TRUE(run.err.rfind("WARNING: could not keep a copy in '", 0) == 0 ||
                run.err.rfind("WARNING: could not record the party's place in '", 0) == 0)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), games.saved);
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), games.old);
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
  EXPECT_EQ(linksOf(dir.file("game.sav")), 1u);
  for (const std::string& state : statesSeen(log))
    EXPECT_EQ(games.whole.count(state), 1u) << state;
  unlink(log.c_str());
}

TEST_P(SaveByRename, EveryStepFailsInTurnAndLosesNothing) {
  const FileSystem& fileSystem = GetParam();
  // The new file and, without links, the copy are written and synced; the
  // folder is synced; an old backup is set aside where there is no exchange.
  const Fault faults[] = {
      {"TAVRIN_FAIL_RENAME", "Input/output error",
       [](const FileSystem& fs, bool backupBefore) {
         return backupBefore && !fs.exchange ? 3 : 2;
       }},
      {"TAVRIN_FAIL_FSYNC", "Input/output error",
       [](const FileSystem& fs, bool) { return fs.links ? 2 : 3; }},
      {"TAVRIN_FAIL_WRITE", "No space left on device",
       [](const FileSystem& fs, bool) { return fs.links ? 1 : 2; }},
      {"TAVRIN_FAIL_LINK", "Input/output error",
       [](const FileSystem& fs, bool) { return fs.links ? 1 : 0; }},
  };
  RunGames games{gameWithHealth(kGame, 41), gameWithHealth(kGame, 1), {'o', 'l', 'd'}, {}};
  games.whole = {hashOf(games.old), hashOf(games.saved)};
  for (bool backupBefore : {true, false}) {
    for (const Fault& fault : faults) {
      int failures = 0;
      for (int n = 1; n < 10; ++n) {
        bool failed = false;
        saveWithNthFault(fileSystem, backupBefore, fault, n, games, failed);
        if (!failed) break;
        ++failures;
      }
      EXPECT_EQ(failures, fault.steps(fileSystem, backupBefore))
          << fileSystem.what << (backupBefore ? ", backup" : "") << ", " << fault.setting;
    }
  }
}

}  // namespace

// A saved game with two names, rewritten in place after a full copy has
// become its backup: until the rewrite begins a failure leaves the old
// backup where it was; once it has begun, the backup holds the old game.
TEST(SaveSteps, EveryStepOfARewriteInPlaceFailsInTurn) {
  struct Fault {
    const char* setting;
    int steps;  // the copy, the folder, the saved game's own writes and sync
  };
  const Fault faults[] = {
      {"TAVRIN_FAIL_RENAME", 1}, {"TAVRIN_FAIL_FSYNC", 3}, {"TAVRIN_FAIL_WRITE", 2}};
  const Bytes old = gameWithHealth(kGame, 41), saved = gameWithHealth(kGame, 1), oldBackup = {'o', 'l', 'd'};
  for (const Fault& fault : faults) {
    int failures = 0;
    for (int n = 1; n < 10; ++n) {
      SCOPED_TRACE(testing::Message() << fault.setting << "=" << n);
      TempDir dir;
      writeFileBytes(dir.file("game.sav"), old);
      link(dir.file("game.sav").c_str(), dir.file("other.sav").c_str());
      writeFileBytes(dir.file("game.bak"), oldBackup);
      LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"},
                        testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                                    {fault.setting + ("=" + std::to_string(n))}));
      ASSERT_TRUE(tavrin.waitFor(kPrompt));
      tavrin.type("A=1\nQUIT\n");
      ASSERT_TRUE(tavrin.waitFor(kPrompt));
      bool failed = tavrin.waitFor(kPrompt);
      bool begun = false;
      if (failed) {
        ++failures;
        begun = readFileBytes(dir.file("game.bak")) == old;
        if (!begun) {
          EXPECT_EQ(readFileBytes(dir.file("game.sav")), old);
          EXPECT_EQ(readFileBytes(dir.file("game.bak")), oldBackup);
        }
        EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav", "other.sav"}));
        tavrin.type("QUIT\n");
      }
      RunResult run = tavrin.finish();
      EXPECT_EQ(run.status, 0);
      if (failed) {
        EXPECT_EQ(run.err.rfind(kFailed, 0), 0u) << run.err;
        EXPECT_EQ(endsWith(run.err, "; the previous file is in 'game.bak'\n"), begun) << run.err;
      }
      EXPECT_EQ(readFileBytes(dir.file("game.sav")), saved);
      EXPECT_EQ(readFileBytes(dir.file("other.sav")), saved);
      EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
      EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav", "other.sav"}));
      if (!failed) break;
    }
    EXPECT_EQ(failures, fault.steps) << fault.setting;
  }
}

// A saved game removed while editing, written by a second QUIT: when the
// folder's sync fails, the new file goes again and no saved game is left.
TEST(SaveSteps, FailedFolderSyncOfAGameRemovedWhileEditingLeavesNone) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  // Syncs: the new file, then the folder.
  LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"},
                    testing_support::preloading(TAVRIN_SAVE_FAULTS, {"TAVRIN_FAIL_FSYNC=2"}));
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  unlink(dir.file("game.sav").c_str());
  tavrin.type("A=1\nQUIT\nQUIT\n");
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.err,
            "WARNING: saved game file 'game.sav' has changed since it was loaded; QUIT again to "
            "write over it, or ABORT\n" +
                kFailed + "Input/output error\nWARNING: end of input, changes not saved\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(dir.list(), Names{});
}

// The last rename refused for want of permission (in a sticky folder, or
// by a security module) sends the save to the rewrite in place.
TEST(SaveSteps, LastRenameRefusedRewritesInPlace) {
  for (int error : {EPERM, EACCES}) {
    SCOPED_TRACE(error);
    TempDir dir;
    const Bytes old = gameWithHealth(kGame, 41);
    writeFileBytes(dir.file("game.sav"), old);
    struct stat before = {};
    stat(dir.file("game.sav").c_str(), &before);
    // Renames: the old file's second name onto the backup's, then the new file.
    RunResult run = testing_support::runTavrin(
        dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n",
        testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                    {"TAVRIN_FAIL_RENAME=2",
                                     "TAVRIN_FAIL_RENAME_ERROR=" + std::to_string(error)}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    struct stat after = {};
    stat(dir.file("game.sav").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
    EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
  }
}
