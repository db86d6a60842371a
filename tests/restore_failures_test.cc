// A restore that cannot find the saved game it writes over, or cannot read
// the history folder for its copies, says so after its lead and changes
// nothing, end to end with the real tavrin.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::everythingBelow;
using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

TEST(RestoreFailures, WhatKeptTheRestoreFromItsGameOrItsCopiesFollowsTheLead) {
  const struct {
    const char* what;
    const char* game;         // as the command line names it
    mode_t historyParent;     // the mode of tavrin/ in the state folder
    const char* said;
  } cases[] = {
      {"a folder on the way missing", "nowhere/game.sav", 0700,
       "ERROR: cannot restore 'nowhere/game.sav': No such file or directory\n"},
      {"a file on the way", "game.sav/x", 0700,
       "ERROR: cannot restore 'game.sav/x': Not a directory\n"},
      {"a history folder writable by others", "game.sav", 0770,
       "ERROR: cannot restore 'game.sav': could not read the history folder: is writable by "
       "others\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, state;
    ASSERT_EQ(mkdir(state.file("tavrin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(state.file("tavrin/backups").c_str(), 0700), 0);
    ASSERT_EQ(chmod(state.file("tavrin").c_str(), c.historyParent), 0);
    writeFileBytes(dir.file("game.sav"), {0x12, 0x34});
    const std::vector<std::string> before = everythingBelow(state.path());
    RunOptions options;
    options.environment.push_back("XDG_STATE_HOME=" + state.path());
    RunResult run = runTavrin(dir.path(), {"--restore", c.game, "1"}, "", options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(TempDir::listOf(dir.path()), (std::vector<std::string>{"game.sav"}));
    EXPECT_EQ(everythingBelow(state.path()), before);
  }
}

}  // namespace
