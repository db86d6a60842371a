/*
 * Exercises the lookup of a saved game and the later check that it is still the same file, on real
 * files, links and folders in temporary folders. The lookup tests compare the folder descriptor,
 * name and shown folder that locateSavedGame fills in, or the errno it fails with. The check tests
 * look a file up first, alter the disk behind it, then pass the same SavedGameFile to
 * checkSavedGame. That order matters, as the identity taken at lookup is what the check compares
 * against. A Failure tests true when something failed, so EXPECT_FALSE means success.
 */
#include "saved_game/saved_game_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

// The folder's own identity, to compare with the folder a lookup holds.
ino_t inodeOf(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// Uses lstat, so a link would give its own inode and not that of its target.
ino_t inodeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(SavedGameFile, LinksAreFollowedToTheRealFileAndItsFolder) {
  TempDir dir;
  mkdir(dir.file("real").c_str(), 0755);
  mkdir(dir.file("real/deeper").c_str(), 0755);
  writeFileBytes(dir.file("real/deeper/game.sav"), {1});
  // A relative target counts from the folder that holds the link: this one is looked up in real/,
  // not in the working folder.
  symlink("deeper/game.sav", dir.file("real/rel.sav").c_str());
  symlink("real/rel.sav", dir.file("chain.sav").c_str());
  symlink(dir.file("real/deeper").c_str(), dir.file("abs").c_str());
  symlink("real", dir.file("folder-link").c_str());
  struct Case {
    std::string path, folderShown, name;
  };
  // The shown folder grows by the names walked, and ".." is not folded away. For
  // folder-link/deeper/../rel.sav the link gives way to "real", the walk adds "deeper/" and "../",
  // then rel.sav puts "deeper" and "game.sav" in front, which ends at "real/deeper/../deeper/". An
  // absolute target starts the text again from "/", so the abs row shows the full path.
  const Case cases[] = {
      {"real/deeper/game.sav", "real/deeper/", "game.sav"},
      {"chain.sav", "real/deeper/", "game.sav"},
      {"abs/game.sav", dir.path() + "/real/deeper/", "game.sav"},
      {"folder-link/deeper/../rel.sav", "real/deeper/../deeper/", "game.sav"},
      {"./real//deeper/game.sav", "./real/deeper/", "game.sav"},
      {"real/deeper/new.sav", "real/deeper/", "new.sav"},
  };
  // Relative paths are walked from the working folder, so it has to be the temporary one before
  // the lookups.
  testing_support::ScopedWorkingFolder inside(dir.path());
  ASSERT_TRUE(inside.entered());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SavedGameFile file;
    ASSERT_FALSE(locateSavedGame(c.path, file));
    EXPECT_EQ(file.folderShown, c.folderShown);
    EXPECT_EQ(file.name, c.name);
    // The spellings differ from row to row, but the descriptor must hold one and the same folder.
    EXPECT_EQ(inodeOf(file.folder.fd), inodeOf(dir.file("real/deeper")));
    EXPECT_EQ(file.exists, c.name == "game.sav");
  }
}

TEST(SavedGameFile, PathsThatLeadNowhere) {
  TempDir dir;
  writeFileBytes(dir.file("file"), {1});
  symlink("loop-b", dir.file("loop-a").c_str());
  symlink("loop-a", dir.file("loop-b").c_str());
  // The loop ends when the 41st link exceeds the limit of 40. A missing name is ENOENT here
  // because game.sav is still to go after it; as the last name it would be no failure. The empty
  // path is refused before any folder is opened.
  const std::pair<std::string, int> cases[] = {
      {dir.file("loop-a"), ELOOP},
      {dir.file("missing/game.sav"), ENOENT},
      {dir.file("file/game.sav"), ENOTDIR},
      {"", ENOENT},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    SavedGameFile file;
    Failure failed = locateSavedGame(path, file);
    EXPECT_EQ(failed.step, FailedStep::kOpen);
    EXPECT_EQ(failed.error, error);
  }
}

TEST(SavedGameFile, PathLongerThanThePathLimitIsFollowedNameByName) {
  TempDir dir;
  std::string deep = dir.path() + "/" + testing_support::makeDeepFolder(dir.path());
  ASSERT_GT(deep.size(), std::size_t{PATH_MAX});
  int bottom = testing_support::openDeepFolder(dir.path());
  ASSERT_GE(bottom, 0);
  // Made relative to the open bottom folder, since a path longer than PATH_MAX cannot be handed to
  // open in one piece.
  close(openat(bottom, "real.sav", O_WRONLY | O_CREAT, 0644));
  symlinkat("real.sav", bottom, "link.sav");
  SavedGameFile file;
  ASSERT_FALSE(locateSavedGame(deep + "/link.sav", file));
  EXPECT_TRUE(file.exists);
  EXPECT_EQ(file.name, "real.sav");
  EXPECT_EQ(file.folderShown, deep + "/");
  EXPECT_EQ(inodeOf(file.folder.fd), inodeOf(bottom));
  close(bottom);
  testing_support::removeDeepFolder(dir.path());
}

// Each case changes the saved game in its own way after it was looked up.
// What another program may do to the saved game, and how the check sees it.
struct Case {
  const char* what;
  std::function<void(const TempDir&)> change;
  FailedStep expected;  // the check's step: kNone for the file loaded
};

std::string path(const TempDir& dir) { return dir.file("game.sav"); }

// The order of tests in checkSavedGame decides the expected step: the type is looked at before the
// identity, so a folder gives kNotRegular and not kChanged.
std::vector<Case> checkCases() {
  return {
      {"left alone", [](const TempDir&) {}, FailedStep::kNone},
      {"read", [&](const TempDir& dir) { testing_support::readFileBytes(path(dir)); },
       FailedStep::kNone},
      {"moved away and back, which moves its change time",
       [&](const TempDir& dir) {
         rename(path(dir).c_str(), dir.file("away").c_str());
         rename(dir.file("away").c_str(), path(dir).c_str());
       },
       FailedStep::kChanged},
      {"rewritten at the same size",
       [&](const TempDir& dir) {
         // UTIME_OMIT leaves the access time alone; the modification time becomes 12345 s, unlike
         // the 1000 s set before the lookup.
         struct timespec later[2] = {{0, UTIME_OMIT}, {12345, 678}};
         writeFileBytes(path(dir), {9, 9, 9});
         utimensat(AT_FDCWD, path(dir).c_str(), later, 0);
       },
       FailedStep::kChanged},
      {"grown",
       [&](const TempDir& dir) {
         int fd = open(path(dir).c_str(), O_WRONLY | O_APPEND);
         if (write(fd, "x", 1) != 1) ADD_FAILURE();
         close(fd);
       },
       FailedStep::kChanged},
      {"replaced by another file",
       [&](const TempDir& dir) {
         // The same three bytes, so only the file itself differs, not its size or contents.
         writeFileBytes(dir.file("other"), {1, 2, 3});
         rename(dir.file("other").c_str(), path(dir).c_str());
       },
       FailedStep::kChanged},
      {"removed", [&](const TempDir& dir) { unlink(path(dir).c_str()); },
       FailedStep::kChanged},
      {"replaced by a link to itself elsewhere",
       [&](const TempDir& dir) {
         // The path still leads to the same inode, but the held name is now a link, which the
         // check does not follow there.
         rename(path(dir).c_str(), dir.file("elsewhere").c_str());
         symlink("elsewhere", path(dir).c_str());
       },
       FailedStep::kChanged},
      {"replaced by a folder",
       [&](const TempDir& dir) {
         unlink(path(dir).c_str());
         mkdir(path(dir).c_str(), 0755);
       },
       FailedStep::kNotRegular},
      {"replaced by a link to a folder",
       [&](const TempDir& dir) {
         // The link's target is the folder that holds it, so the walk ends at "." and finds a
         // folder.
         unlink(path(dir).c_str());
         symlink(".", path(dir).c_str());
       },
       FailedStep::kNotRegular},
  };
}

TEST(SavedGameFile, CheckTellsTheLoadedFileFromAnyOther) {
  for (const Case& c : checkCases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFileBytes(path(dir), {1, 2, 3});
    // Set before the lookup, so that this time is part of the identity the check compares with.
    struct timespec earlier[2] = {{0, UTIME_OMIT}, {1000, 500}};
    utimensat(AT_FDCWD, path(dir).c_str(), earlier, 0);
    SavedGameFile file;
    ASSERT_FALSE(locateSavedGame(path(dir), file));
    c.change(dir);
    EXPECT_EQ(checkSavedGame(file).step, c.expected);
  }
}


// The path leads to the loaded file, moved to another folder, while the
// name in the held folder, where the save works, stands for another file.
TEST(SavedGameFile, CheckComparesTheFileUnderTheHeldNameToo) {
  TempDir dir;
  mkdir(dir.file("a").c_str(), 0755);
  mkdir(dir.file("b").c_str(), 0755);
  writeFileBytes(dir.file("a/game.sav"), {1, 2, 3});
  symlink("a/game.sav", dir.file("link.sav").c_str());
  SavedGameFile file;
  ASSERT_FALSE(locateSavedGame(dir.file("link.sav"), file));
  rename(dir.file("a/game.sav").c_str(), dir.file("b/game.sav").c_str());
  // Same name, size and bytes as the file moved away, but another inode.
  writeFileBytes(dir.file("a/game.sav"), {1, 2, 3});
  unlink(dir.file("link.sav").c_str());
  symlink("b/game.sav", dir.file("link.sav").c_str());
  // The move gave the file a new change time; as far as the path goes, it
  // is the file loaded.
  struct stat moved;
  ASSERT_EQ(stat(dir.file("b/game.sav").c_str(), &moved), 0);
  // With the identity renewed, the comparison along the path passes, and only the one under the
  // held name, a/game.sav, can report the change.
  file.identity = identityOf(moved);
  EXPECT_EQ(checkSavedGame(file).step, FailedStep::kChanged);
  // Puts the loaded file back under the held name, replacing the other one. Now the path fails
  // instead: link.sav points to b/game.sav, which is gone.
  rename(dir.file("b/game.sav").c_str(), dir.file("a/game.sav").c_str());
  ASSERT_EQ(stat(dir.file("a/game.sav").c_str(), &moved), 0);
  file.identity = identityOf(moved);
  EXPECT_EQ(checkSavedGame(file).step, FailedStep::kChanged);  // the link still leads to b
  // Once the link leads to a/ again, path and held name agree on the file, and the check passes.
  unlink(dir.file("link.sav").c_str());
  symlink("a/game.sav", dir.file("link.sav").c_str());
  EXPECT_FALSE(checkSavedGame(file));
}

}  // namespace
