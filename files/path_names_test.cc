/*
 * Checks the cutting of paths on plain strings, then the asking of an open folder's path on real
 * folders. The last test follows one descriptor through a rename and a removal, so its steps
 * depend on their order.
 */
#include "files/path_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/test_support.h"

using testing_support::TempDir;

namespace {

TEST(PathNames, APathIsCutAtItsLastSlash) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"game.sav", ".", "game.sav"},     {"/game.sav", "/", "game.sav"},
      {"saves/game.sav", "saves", "game.sav"}, {"a/b/c", "a/b", "c"},
      {"saves/", "saves", "."},          {"//x", "/", "x"},
      {"", ".", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
  }
}

TEST(PathNames, NamesLeaveEmptyOnesOutAndEndInADotAfterASlash) {
  EXPECT_EQ(namesOf("a//b/c"), (std::deque<std::string>{"a", "b", "c"}));
  EXPECT_EQ(namesOf("/a/b/"), (std::deque<std::string>{"a", "b", "."}));
  EXPECT_EQ(namesOf("/"), (std::deque<std::string>{"."}));
  // Unlike splitPath, which gives "." for an empty path, namesOf gives no name at all.
  EXPECT_TRUE(namesOf("").empty());
}

}  // namespace

TEST(PathNames, TheRealPathIsWhereTheFolderIsNow) {
  TempDir dir;
  mkdir(dir.file("inner").c_str(), 0700);
  symlink("inner", dir.file("link").c_str());
  // Without O_NOFOLLOW the link is followed, so the descriptor holds "inner" itself and the path
  // below never says "link".
  int folder = open(dir.file("link").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string path;
  ASSERT_TRUE(realPathOf(folder, "game.sav", path));
  // Canonical, since the system tells the folder's path with symbolic links resolved, and the
  // temporary folder may lie behind one.
  EXPECT_EQ(path, std::filesystem::canonical(dir.path()).string() + "/inner/game.sav");
  rename(dir.file("inner").c_str(), dir.file("moved").c_str());
  ASSERT_TRUE(realPathOf(folder, "game.sav", path));
  EXPECT_EQ(path, std::filesystem::canonical(dir.path()).string() + "/moved/game.sav");
  rmdir(dir.file("moved").c_str());
  EXPECT_FALSE(realPathOf(folder, "game.sav", path));  // removed: no path leads there
  close(folder);
  int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_TRUE(realPathOf(root, "game.sav", path));
  // The root's path already ends in '/', so no second one is put before the name.
  EXPECT_EQ(path, "/game.sav");
  close(root);
}
