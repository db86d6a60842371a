// Two runs that save one saved game at nearly the same moment: the second
// waits for the first to finish, then finds the file changed and writes
// nothing until told again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

namespace {

constexpr int64_t kPartyBit = 8 * 500 + 1;
const std::string kPrompt = "\nTAVR> ";

Bytes gameWithHealth(int32_t health) {
  return fixtures::sampleGameWithHealth(health, 4096, kPartyBit, 7);
}

bool waitForFile(const std::string& path) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(SaveLock, SecondOfTwoRunsThatQuitTogetherIsWarnedAndWritesNothing) {
  TempDir dir, marks;
  const Bytes old = gameWithHealth(41);
  writeFileBytes(dir.file("game.sav"), old);
  // The first run holds the lock while it syncs its new file, before it
  // touches the saved game, long enough for the second to make its first
  // check and reach the lock.
  LiveTavrin first(dir.path(), {"game.sav", "ELSKAR"},
                   testing_support::preloading(
                       TAVRIN_SAVE_FAULTS,
                       {"TAVRIN_DELAY=fsync:500", "TAVRIN_DELAY_MARK=" + marks.file("syncing")}));
  LiveTavrin second(dir.path(), {"game.sav", "ELSKAR"});
  ASSERT_TRUE(first.waitFor(kPrompt));
  ASSERT_TRUE(second.waitFor(kPrompt));
  first.type("A=1\nQUIT\n");
  ASSERT_TRUE(waitForFile(marks.file("syncing")));
  second.type("A=2\nQUIT\n");
  RunResult firstRun = first.finish();
  EXPECT_EQ(firstRun.err, "");
  EXPECT_EQ(firstRun.status, 0);
  ASSERT_TRUE(second.waitFor(kPrompt));
  ASSERT_TRUE(second.waitFor(kPrompt));  // the screen again after the warning
  RunResult secondRun = second.finish();
  EXPECT_EQ(secondRun.err,
            "WARNING: saved game file 'game.sav' has changed since it was loaded; "
            "QUIT again to "
            "write over it, or ABORT\nWARNING: end of input, changes not saved\n");
  EXPECT_EQ(secondRun.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), old);
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
}

TEST(SaveLock, FileSystemWithoutLocksSavesWithoutOne) {
  for (int error : {EINVAL, ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    TempDir dir;
    writeFileBytes(dir.file("game.sav"), gameWithHealth(41));
    RunResult run =
        runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1\nQUIT\n",
                  testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                              {"TAVRIN_FLOCK_ERROR=" + std::to_string(error)}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(1));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(41));
  }
}

}  // namespace
