// A save that cannot have the saved game's lock within its wait gives up,
// says so, and the edit loop goes on. Slow by nature: the wait is ten
// seconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

// Another program that may write the game holds a write lock on it for
// longer than the wait.
TEST(SaveLockSlow, LockHeldElsewhereForTheWholeWaitMeansNothingWritten) {
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  const Bytes old = fixtures::sampleGameWithHealth(41, 4096, 8 * 300, 2);
  writeFileBytes(dir.file("saves/game.sav"), old);
  int writer = open(dir.file("saves/game.sav").c_str(), O_WRONLY);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(writer, F_OFD_SETLK, &whole), 0);
  RunResult run = runTavrin(dir.path(), {"saves/game.sav", "ELSKAR"}, "A=1\nQUIT\n");
  close(writer);
  EXPECT_EQ(run.err,
            "ERROR: another save of 'saves/game.sav' is under way; not written\n"
            "WARNING: end of input, changes not saved\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("saves/game.sav")), old);
  EXPECT_EQ(TempDir::listOf(dir.file("saves")), (std::vector<std::string>{"game.sav"}));
}

}  // namespace
