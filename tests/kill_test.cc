// Saves that a signal ends, the slow tests of the save: a signal that can
// be held waits until the save of a large file is done, and until the save
// has said what it came to and kept its copy in the history.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

constexpr int64_t kPartyBit = 8 * 1000 + 3;

using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{4096, kPartyBit, 11};

struct stat statOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

// Sends SIGTERM to the run and tells whether that ended it.
bool endsBySigterm(pid_t child) {
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
}

TEST(SaveSafetySlow, SignalDuringTheSaveOfALargeFileLeavesOnlyTheGameAndItsBackup) {
  TempDir dir;
  const off_t size = off_t{200} << 20;  // sparse: only the party takes disk
  Bytes start(8192, 0);
  fixtures::plantParty(start, fixtures::sampleParty(), 8 * 100 + 1);
  std::string path = dir.file("game.sav");
  writeFileBytes(path, start);
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  ino_t oldInode = statOf(path).st_ino;
  writeFileText(dir.file("in"), "QUIT\n");
  pid_t child = testing_support::startTavrin(dir.path(), {"game.sav", "ELSKAR"}, dir.file("in"),
                                             "/dev/null", "/dev/null");
  // Once the temporary file is there the save has begun.
  bool saving = false;
  for (int wait = 0; wait < 120000 && !saving; ++wait) {
    for (const std::string& name : dir.list()) saving = saving || name.rfind(".tavrin-", 0) == 0;
    if (!saving) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(saving);
  EXPECT_TRUE(endsBySigterm(child));
  unlink(dir.file("in").c_str());
  // The save was finished before the signal ended the run.
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
  EXPECT_EQ(statOf(dir.file("game.bak")).st_ino, oldInode);
  EXPECT_EQ(statOf(path).st_size, size);
  Bytes head(start.size());
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(read(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  close(fd);
  EXPECT_EQ(head, start);
}

// A SIGTERM while the new file is synced ends the run only once the save
// is done and its copy is in the history, with the records of where the
// party is in the saved game and in the copy.
TEST(SaveSafetySlow, SignalDuringTheSaveWaitsForItsCopyInTheHistory) {
  TempDir dir, io, state;
  const Bytes old = gameWithHealth(kGame, 41);
  writeFileBytes(dir.file("game.sav"), old);
  writeFileText(io.file("in"), "A=1\nQUIT\n");
  testing_support::RunOptions options = testing_support::preloading(
      TAVRIN_SAVE_FAULTS, {"TAVRIN_DELAY=fsync:300", "TAVRIN_DELAY_MARK=" + io.file("syncing"),
                           "XDG_STATE_HOME=" + state.path()});
  pid_t child = testing_support::startTavrin(dir.path(), {"game.sav", "ELSKAR"}, io.file("in"),
                                             io.file("out"), io.file("err"), options);
  bool syncing = false;
  for (int wait = 0; wait < 2000 && !(syncing = access(io.file("syncing").c_str(), F_OK) == 0);
       ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(syncing);
  EXPECT_TRUE(endsBySigterm(child));
  EXPECT_EQ(readFileText(io.file("err")), "");
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
  const std::string history = state.file("tavrin/backups");
  // Sorted: the backup's record, the copy, its record, the game's.
  const Names kept = TempDir::listOf(history);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_TRUE(kept[0].ends_with("%game.bak.last-save")) << kept[0];
  EXPECT_EQ(readFileBytes(history + "/" + kept[1]), old);
  EXPECT_EQ(kept[2], kept[1] + ".party");
  EXPECT_TRUE(kept[3].ends_with("%game.sav.last-save")) << kept[3];
}

}  // namespace
