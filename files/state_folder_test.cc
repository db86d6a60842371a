/*
 * Tests the choice of the base folder and the making of missing folders. The making runs on real
 * folders in a temporary folder, and modes and leftovers are read back from the disk, as a
 * returned result alone would not show them. A Failure counts as true when something failed, so
 * EXPECT_FALSE on one expects success.
 */
#include "files/state_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/test_support.h"

using testing_support::TempDir;

namespace {

TEST(StateFolder, ChosenAsTheBaseDirectoryRulesSay) {
  struct Case {
    const char* state;  // null: unset
    const char* home;
    const char* base;  // the base folder for state
  };
  const Case cases[] = {
      {"/state", "/home/player", "/state"},
      {"", "/home/player", "/home/player/.local/state"},
      {nullptr, "/home/player", "/home/player/.local/state"},
      // A relative XDG_STATE_HOME counts as unset.
      {"state", "/home/player", "/home/player/.local/state"},
      {"./state", "/home/player", "/home/player/.local/state"},
      {"~/state", "/home/player", "/home/player/.local/state"},
      {"/state", nullptr, "/state"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state ? c.state : "(unset)") + ", " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(stateHomeFrom(c.state, c.home), c.base);
  }
}

TEST(StateFolder, MissingFoldersAreMadePrivateWhateverTheUmask) {
  TempDir dir;
  mkdir(dir.file("there").c_str(), 0755);
  mode_t previous = umask(0);
  EXPECT_FALSE(makeFolders(dir.file("there/a/b")));
  // With this umask mkdir alone would leave mode 0 (0700 & ~0777); the chmod after it gives 0700.
  umask(0777);
  EXPECT_FALSE(makeFolders(dir.file("there/c")));
  // The umask is the whole process's, so it is put back before a failed ASSERT can leave the test.
  umask(previous);
  struct stat info = {};
  for (const char* made : {"there/a", "there/a/b", "there/c"}) {
    SCOPED_TRACE(made);
    ASSERT_EQ(stat(dir.file(made).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
  stat(dir.file("there").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0755u);  // one that was there is left as it is
}

TEST(StateFolder, NothingIsMadeBelowAnotherUsersFolderButRootsNeedRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "owners are root's to set";
  TempDir dir;
  mkdir(dir.file("hers").c_str(), 0777);
  chown(dir.file("hers").c_str(), 65534, 65534);
  // Made by root after the chown, so it is root's folder inside one that is not.
  mkdir(dir.file("hers/there").c_str(), 0700);
  // The search climbs from hers/a/b past hers/a to hers, whose owner 65534 is neither this user
  // nor root.
  EXPECT_EQ(makeFolders(dir.file("hers/a/b")).error, EACCES);
  EXPECT_EQ(testing_support::everythingBelow(dir.file("hers")),
            std::vector<std::string>{dir.file("hers/there")});
  EXPECT_FALSE(makeFolders(dir.file("hers/there")));  // nothing to make
  EXPECT_FALSE(makeFolders(dir.file("hers/there/a")));  // below one of this user's
  // The history's folders: the one at fault is hers.
  OwnFolder refused = openOwnFolder(dir.file("hers/state"), {"tavrin"}, true);
  EXPECT_FALSE(refused.fd);
  EXPECT_STREQ(refused.failure.cause, kOtherOwnersFolder);
  EXPECT_EQ(refused.failure.subject, dir.file("hers"));
  EXPECT_EQ(testing_support::everythingBelow(dir.file("hers")),
            (std::vector<std::string>{dir.file("hers/there"), dir.file("hers/there/a")}));
}

TEST(StateFolder, AFileInTheWayIsAFailure) {
  TempDir dir;
  testing_support::writeFileText(dir.file("file"), "x");
  // mkdir gives EEXIST for a file too, which makeFolder lets pass; the closing S_ISDIR check turns
  // it into ENOTDIR.
  EXPECT_EQ(makeFolders(dir.file("file")).error, ENOTDIR);
  EXPECT_EQ(makeFolders(dir.file("file/below")).error, ENOTDIR);
}

}  // namespace
