#include "history/copy_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/test_support.h"

using testing_support::randomBytes;
using testing_support::readFileBytes;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

Descriptor openFolder(const std::string& path) {
  return Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

struct stat statOf(const std::string& path) {
  struct stat info = {};
  lstat(path.c_str(), &info);
  return info;
}

// A copy ahead of `dir`'s game.sav into `dir`'s history/.
CopyAheadHandle copyAheadOfGame(const TempDir& dir) {
  Descriptor source(open(dir.file("game.sav").c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info = {};
  fstat(source.fd, &info);
  CopyAheadHandle ahead;
  EXPECT_FALSE(startCopyAhead(openFolder(dir.file("history")), std::move(source), info, ahead));
  return ahead;
}

}  // namespace

// The copy is taken only where the backup is the very file copied, not
// written to since (not even with its time put back, which the change time
// shows when the save looks before its link), and the history folder is
// the one it was made in; anywhere else it is dropped, leaving nothing
// behind.
TEST(CopyAhead, TakenOnlyForTheFileItCopiedUnchangedInItsFolder) {
  const std::vector<uint8_t> game = randomBytes((std::size_t{9} << 20) + 3, 26);
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> save;  // what the save did with game.sav and game.bak
    const char* history;                       // where the copy is to go
    bool taken;
    std::function<void(const TempDir&)> beforeLook = nullptr;  // done to game.sav meanwhile
  };
  const Case cases[] = {
      {"renamed to the backup", [](const TempDir& dir) {
         rename(dir.file("game.sav").c_str(), dir.file("game.bak").c_str());
       }, "history", true},
      {"linked to the backup", [](const TempDir& dir) {
         link(dir.file("game.sav").c_str(), dir.file("game.bak").c_str());
       }, "history", true},
      {"a backup of its own, alike", [&](const TempDir& dir) {
         writeFileBytes(dir.file("game.bak"), game);
       }, "history", false},
      {"written to in place", [](const TempDir& dir) {
         int fd = open(dir.file("game.sav").c_str(), O_WRONLY);
         EXPECT_EQ(pwrite(fd, "x", 1, 100), 1);
         close(fd);
         link(dir.file("game.sav").c_str(), dir.file("game.bak").c_str());
       }, "history", false},
      {"written to in place, its time put back", [](const TempDir& dir) {
         link(dir.file("game.sav").c_str(), dir.file("game.bak").c_str());
       }, "history", false, [](const TempDir& dir) {
         int fd = open(dir.file("game.sav").c_str(), O_WRONLY);
         EXPECT_EQ(pwrite(fd, "x", 1, 100), 1);
         struct timespec past[2] = {{1798107300, 0}, {1798107300, 0}};
         futimens(fd, past);
         close(fd);
       }},
      {"another history folder", [](const TempDir& dir) {
         rename(dir.file("game.sav").c_str(), dir.file("game.bak").c_str());
       }, "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    mkdir(dir.file("history").c_str(), 0700);
    mkdir(dir.file("other").c_str(), 0700);
    writeFileBytes(dir.file("game.sav"), game);
    struct timespec past[2] = {{1798107300, 0}, {1798107300, 0}};  // so that a write shows
    utimensat(AT_FDCWD, dir.file("game.sav").c_str(), past, 0);
    CopyAheadHandle ahead = copyAheadOfGame(dir);
    ASSERT_TRUE(ahead);
    if (c.beforeLook) c.beforeLook(dir);
    {
      Descriptor old(open(dir.file("game.sav").c_str(), O_RDONLY | O_CLOEXEC));
      settleCopyAhead(*ahead, old.fd);
    }
    c.save(dir);
    Descriptor history = openFolder(dir.file(c.history));
    TemporaryFile* copy = takeCopyAhead(*ahead, history.fd, statOf(dir.file("game.bak")));
    ASSERT_EQ(copy != nullptr, c.taken);
    if (copy) {
      EXPECT_EQ(readFileBytes(dir.file("history/" + copy->name)), game);
      EXPECT_EQ(statOf(dir.file("history/" + copy->name)).st_mode & 07777, 0600u);
      EXPECT_FALSE(moveTemporaryFile(*copy, "kept"));
    }
    ahead.reset();
    EXPECT_EQ(TempDir::listOf(dir.file("history")),
              c.taken ? std::vector<std::string>{"kept"} : std::vector<std::string>{});
  }
}

TEST(CopyAhead, ASmallFileIsLeftToTheHistoryToCopy) {
  TempDir dir;
  mkdir(dir.file("history").c_str(), 0700);
  writeFileBytes(dir.file("game.sav"), randomBytes((std::size_t{8} << 20) - 1, 1));
  EXPECT_FALSE(copyAheadOfGame(dir));
  EXPECT_EQ(TempDir::listOf(dir.file("history")), std::vector<std::string>{});
}
