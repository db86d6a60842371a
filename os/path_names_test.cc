/*
 * Covers both ways of cutting a path: into folder and last name, and into a list of names.
 */
#include "os/path_names.h"

#include <gtest/gtest.h>

namespace {

TEST(PathNames, APathIsCutAtItsLastSlash) {
  // "//x" has its last '/' at 1, so its name starts at 2 and one '/' is left as the folder; "" has
  // no '/' and gives "." for both.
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
  EXPECT_TRUE(namesOf("").empty());
}

}  // namespace
