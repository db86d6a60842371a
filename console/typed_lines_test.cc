/*
 * Runs the reading check and the write against real files, links and special files in a temporary
 * folder. The first test takes paths that must be written, the second paths that must be refused
 * and left alone, the third those that may or may not be read. Both write tests list the folder at
 * the end, so a stray or vanished entry fails them.
 */
#include "console/typed_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run/run_state.h"
#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::TempDir;
using testing_support::writeFileText;

namespace {

// In the text `\\012` is a backslash and three digits; the line feeds are the two `\n`.
constexpr char kTypedLines[] = "_HiStOrY_V2_\nA=1\\012\n";

// Type and permission bits together, of a link itself rather than its target, since lstat does not
// follow it; 0 where nothing stands.
mode_t modeOf(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

TEST(TypedLines, WrittenWholeWhereNothingOrAFileOrALinkStands) {
  TempDir dir;
  writeFileText(dir.file("old"), "old history");
  chmod(dir.file("old").c_str(), 0640);
  writeFileText(dir.file("target"), "target");
  ASSERT_EQ(symlink("target", dir.file("link").c_str()), 0);
  RunState run{.input = {stdin}, .keyboard = stdin, .out = stdout, .err = stderr};
  for (const char* name : {"state/tavrin/history", "old", "link"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(writeTypedLines(dir.file(name), kTypedLines, &run));
    EXPECT_EQ(readFileText(dir.file(name)), kTypedLines);
    EXPECT_TRUE(typedLinesReadable(dir.file(name)));
  }
  EXPECT_EQ(modeOf(dir.file("state/tavrin/history")), S_IFREG | 0600);  // kept to its user
  EXPECT_EQ(modeOf(dir.file("state/tavrin")), S_IFDIR | 0700);
  // A file already there keeps its own mode instead of taking the 0600 of a new one.
  EXPECT_EQ(modeOf(dir.file("old")), S_IFREG | 0640);
  EXPECT_EQ(readFileText(dir.file("target")), "target");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"link", "old", "state", "target"}));
}

TEST(TypedLines, NeverOverTheSavedGameNorAnythingButAFile) {
  TempDir dir;
  writeFileText(dir.file("game.sav"), "saved game");
  writeFileText(dir.file("loaded.sav"), "the file as loaded");
  RunState run{.input = {stdin}, .keyboard = stdin, .out = stdout, .err = stderr};
  run.savePath = dir.file("game.sav");
  // `savePath` and `savedGame` now lead to two different files, so the names below cover a match
  // by path and a match by file identity.
  run.savedGame = fileIdOf(dir.file("loaded.sav"));  // since moved away by a save
  ASSERT_EQ(link(dir.file("game.sav").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(symlink("game.sav", dir.file("link").c_str()), 0);
  ASSERT_EQ(symlink("loaded.sav", dir.file("link-loaded").c_str()), 0);
  mkdir(dir.file("folder").c_str(), 0755);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(testing_support::makeSocketAt(dir.file("socket")));
  const char* names[] = {"game.sav", "./game.sav", "hard", "link", "loaded.sav", "link-loaded",
                         "folder", "fifo", "socket"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    mode_t before = modeOf(dir.file(name));
    EXPECT_FALSE(writeTypedLines(dir.file(name), kTypedLines, &run));
    // The type bits would change if a link, FIFO or socket had been replaced by a regular file.
    EXPECT_EQ(modeOf(dir.file(name)), before);
  }
  EXPECT_EQ(readFileText(dir.file("game.sav")), "saved game");
  EXPECT_EQ(readFileText(dir.file("loaded.sav")), "the file as loaded");
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"fifo", "folder", "game.sav", "hard", "link",
                                                  "link-loaded", "loaded.sav", "socket"}));
}

TEST(TypedLines, ReadOnlyFromARegularFile) {
  TempDir dir;
  writeFileText(dir.file("history"), kTypedLines);
  ASSERT_EQ(symlink("history", dir.file("link").c_str()), 0);
  mkdir(dir.file("folder").c_str(), 0755);
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);  // would wait for a writer
  const std::pair<const char*, bool> cases[] = {
      {"history", true}, {"link", true}, {"folder", false}, {"fifo", false}, {"missing", false}};
  for (const auto& [name, readable] : cases)
    EXPECT_EQ(typedLinesReadable(dir.file(name)), readable) << name;
}

}  // namespace
