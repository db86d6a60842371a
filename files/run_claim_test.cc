#include "files/run_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "files/temporary_file.h"
#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::TempDir;
using testing_support::writeFileText;
using Names = std::vector<std::string>;

namespace {

constexpr uid_t kOtherUser = 65534;

// What a killed run left, beside what others have there: only the names of
// a token whose lock file is the user's own, plain and unlocked go, and an
// old backup set aside goes back under its name where that is free.
TEST(RunClaim, SweepTakesOnlyWhatADeadRunOfTheUserLeft) {
  TempDir dir;
  const bool root = geteuid() == 0;  // only root can give a file to another user
  auto plant = [&](const std::string& name, const std::string& text) {
    writeFileText(dir.file(name), text);
  };
  // A dead run's lock file and names.
  plant(".tavrin-Dead0001.lock", "");
  plant(".tavrin-Dead0001-1", "new file");
  ASSERT_EQ(symlink("game.sav", dir.file(".tavrin-Dead0001-2").c_str()), 0);
  plant(".tavrin-Dead0001-3-game.bak", "old backup");  // game.bak is free
  plant(".tavrin-Dead0001-4-other.bak", "older backup");
  plant("other.bak", "other backup");
  plant(".tavrin-Dead0001-5-", "old backup, its name too long to carry");
  ASSERT_EQ(mkdir(dir.file(".tavrin-Dead0001-6").c_str(), 0700), 0);
  if (root) {
    plant(".tavrin-Dead0001-7", "another user's");
    ASSERT_EQ(chown(dir.file(".tavrin-Dead0001-7").c_str(), kOtherUser, kOtherUser), 0);
    plant(".tavrin-Other001.lock", "");
    ASSERT_EQ(chown(dir.file(".tavrin-Other001.lock").c_str(), kOtherUser, kOtherUser), 0);
    plant(".tavrin-Other001-1", "ours, under another user's lock file");
  }
  // Names without a lock file, and a lock file that is a second name of a
  // file, holds something, or is a symbolic link.
  plant(".tavrin-Nolock01-1", "no lock file");
  plant("game.sav", "game");
  ASSERT_EQ(link(dir.file("game.sav").c_str(), dir.file(".tavrin-Linked01.lock").c_str()), 0);
  plant(".tavrin-Linked01-1", "a linked lock file");
  plant(".tavrin-Filled01.lock", "x");
  plant(".tavrin-Filled01-1", "a lock file that holds something");
  ASSERT_EQ(symlink("game.sav", dir.file(".tavrin-Symlnk01.lock").c_str()), 0);
  plant(".tavrin-Symlnk01-1", "a lock file that is a symbolic link");
  // A live run: this one.
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  TemporaryFile live;
  ASSERT_FALSE(createTemporaryFile(folder, 0600, live));
  const std::string liveToken = live.name.substr(0, live.name.size() - 2);  // less "-1"

  sweepLeftNames(folder);
  Names expected = {".tavrin-Dead0001-5-", ".tavrin-Dead0001-6", ".tavrin-Filled01-1",
                    ".tavrin-Filled01.lock", ".tavrin-Linked01-1", ".tavrin-Linked01.lock",
                    ".tavrin-Nolock01-1", ".tavrin-Symlnk01-1", ".tavrin-Symlnk01.lock",
                    live.name, liveToken + ".lock", "game.bak", "game.sav", "other.bak"};
  if (root) {
    for (const char* name : {".tavrin-Dead0001-7", ".tavrin-Other001-1", ".tavrin-Other001.lock"})
      expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.list(), expected);
  EXPECT_EQ(readFileText(dir.file("game.bak")), "old backup");
  EXPECT_EQ(readFileText(dir.file("other.bak")), "other backup");
  close(folder);
}

// The steps of one save share one lock file in a folder, though each
// step's names are gone before the next one makes its own; the claims go
// with the last KeptClaims, or with the run's claims where those end first.
TEST(RunClaim, KeptClaimsShareOneLockFileUntilTheyGo) {
  for (const bool runEndsFirst : {false, true}) {
    SCOPED_TRACE(runEndsFirst ? "the run's claims end first" : "the kept claims end first");
    TempDir dir;
    int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    std::optional<RunClaims> run(std::in_place);
    std::string first, second;
    {
      KeptClaims kept;
      for (std::string* name : {&first, &second}) {
        TemporaryFile file;
        ASSERT_FALSE(createTemporaryFile(folder, 0600, file));
        *name = file.name;
      }
      const std::string token = first.substr(0, first.size() - 2);  // less "-1"
      EXPECT_EQ(second, token + "-2");
      EXPECT_EQ(dir.list(), Names{token + ".lock"});
      if (runEndsFirst) {
        run.reset();
        EXPECT_EQ(dir.list(), Names{});
      }
    }
    EXPECT_EQ(dir.list(), Names{});
    close(folder);
  }
}

}  // namespace
