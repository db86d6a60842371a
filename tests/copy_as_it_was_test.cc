// A copy in the history is the file as it was, or there is none, and a
// restore never loses the file it replaces: end to end with the real
// tavrin, the faults and waits of a save planted by the tests' fault
// library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::LiveTavrin;
using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

using end_to_end::contentsOf;
using end_to_end::edit;
using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{2048, 8 * 500 + 6, 9};
// Large enough to be copied ahead of its save.
constexpr fixtures::SampleGame kLarge{(std::size_t{9} << 20) + 5, 8 * (int64_t{5} << 20) + 3, 9};

RunOptions inState(const std::string& state, const std::vector<std::string>& faults = {}) {
  RunOptions options;
  if (!faults.empty()) options = testing_support::preloading(TAVRIN_SAVE_FAULTS, faults);
  options.environment.push_back("XDG_STATE_HOME=" + state);
  return options;
}

// Waits until the file at `path` is there.
bool appears(const std::string& path) {
  for (int tries = 0; tries < 2000; ++tries) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The copies that --backups lists for `game`, newest first.
Names copiesListed(const std::string& dir, const std::string& game, const RunOptions& options) {
  RunResult run = runTavrin(dir, {"--backups", game}, "", options);
  Names paths;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("     ", 0) != 0) paths.push_back(line.substr(line.find(" bytes  ") + 8));
  return paths;
}

// The names in `folder` that are neither copies' records nor the records
// of the last save.
Names namesBesideRecords(const std::string& folder) {
  Names names;
  for (const std::string& name : TempDir::listOf(folder))
    if (!std::regex_search(name, std::regex("(\\.party|\\.last-save)$"))) names.push_back(name);
  return names;
}

// Writes `bytes` over the file at `path` where it stands, then puts its
// times back as they were, as `touch -r` would.
void writeInPlaceTimesKept(const std::string& path, const Bytes& bytes) {
  struct stat before = {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(futimens(fd, times), 0);
  close(fd);
}

}  // namespace

// A large game written in place by another program while its copy was
// made ahead, its time put back: the copy ahead is dropped, the history
// holds the file the save replaced (the backup), and no record says it is
// the file as loaded.
TEST(CopyAsItWas, ACopyAheadOfAFileWrittenMeanwhileIsNotKept) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kLarge, 41));
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(2), inState(state.path())).err, "");
  // The copy ahead waits once it has copied its first part, so that a copy
  // kept would be a mix of the file before the write (its first part) and
  // after it (the rest), which no one ever had.
  Bytes written = gameWithHealth(kLarge, 7);
  written[100] ^= 0xFF;
  LiveTavrin save(dir.path(), {"game.sav", "ELSKAR"},
                  inState(state.path(), {"TAVRIN_FAIL_COPY=0", "TAVRIN_DELAY=copy_file_range:1000",
                                         "TAVRIN_DELAY_MARK=" + dir.file("copying")}));
  save.type(edit(1));
  ASSERT_TRUE(appears(dir.file("copying")));
  writeInPlaceTimesKept(dir.file("game.sav"), written);
  RunResult run = save.finish();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kLarge, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), written);
  const Names copies = copiesListed(dir.path(), "game.sav", inState(state.path()));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(readFileBytes(copies[0]), written);
  // Its record names the game alone: no party, no contents as loaded.
  const std::string record = testing_support::readFileText(copies[0] + ".party");
  EXPECT_NE(record.find("\ncontent -\nbit -\n"), std::string::npos) << record;
  EXPECT_EQ(access((copies[1] + ".party").c_str(), F_OK), 0);
  EXPECT_EQ(namesBesideRecords(state.file("tavrin/backups")).size(), 2u);
}

// A copy ahead that failed partway is no copy: the history copies the
// backup instead, and holds the whole file.
TEST(CopyAsItWas, ACopyAheadThatFailedPartwayIsNotKept) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kLarge, 41));
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(2), inState(state.path())).err, "");
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1),
                            inState(state.path(), {"TAVRIN_FAIL_COPY=2"}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(contentsOf(copiesListed(dir.path(), "game.sav", inState(state.path()))),
            (std::vector<Bytes>{gameWithHealth(kLarge, 2), gameWithHealth(kLarge, 41)}));
}

// game.sav and game.dat share game.bak. A save of game.dat between the
// save of game.sav and its history copy takes the backup's name; the copy
// of game.sav is still game.sav's file.
TEST(CopyAsItWas, TwoGamesSharingOneBackupEachKeepTheirOwnFile) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  writeFileBytes(dir.file("game.dat"), gameWithHealth(kGame, 77));
  // The second sync of the save is the folder's, after its renames and
  // before the history copy.
  LiveTavrin save(dir.path(), {"game.sav", "ELSKAR"},
                  inState(state.path(), {"TAVRIN_DELAY=fsync:1000", "TAVRIN_DELAY_CALL=2",
                                         "TAVRIN_DELAY_MARK=" + dir.file("saved")}));
  save.type(edit(1));
  ASSERT_TRUE(appears(dir.file("saved")));
  ASSERT_EQ(runTavrin(dir.path(), {"game.dat", "ELSKAR"}, edit(2), inState(state.path())).err, "");
  RunResult run = save.finish();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 77));
  EXPECT_EQ(contentsOf(copiesListed(dir.path(), "game.sav", inState(state.path()))),
            std::vector<Bytes>{gameWithHealth(kGame, 41)});
  EXPECT_EQ(contentsOf(copiesListed(dir.path(), "game.dat", inState(state.path()))),
            std::vector<Bytes>{gameWithHealth(kGame, 77)});
}

// The history folder renamed away while a large save copies into it, and
// made afresh: no copy is kept in either, the warning says why, and the
// record of the last save is in the folder now at the path.
TEST(CopyAsItWas, AHistoryFolderMovedDuringTheSaveKeepsNoCopy) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kLarge, 41));
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(2), inState(state.path())).err, "");
  const Names before = TempDir::listOf(history);
  LiveTavrin save(dir.path(), {"game.sav", "ELSKAR"},
                  inState(state.path(), {"TAVRIN_FAIL_COPY=0", "TAVRIN_DELAY=copy_file_range:1000",
                                         "TAVRIN_DELAY_MARK=" + dir.file("copying")}));
  save.type(edit(1));
  ASSERT_TRUE(appears(dir.file("copying")));
  ASSERT_EQ(rename(history.c_str(), state.file("tavrin/moved").c_str()), 0);
  ASSERT_EQ(mkdir(history.c_str(), 0700), 0);
  RunResult run = save.finish();
  EXPECT_EQ(run.err, "WARNING: could not keep a copy in '" + history +
                         "': the folder was moved while the copy was made\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kLarge, 1));
  EXPECT_EQ(TempDir::listOf(state.file("tavrin/moved")), before);
  // Only the records of the last save, the game's and its backup's.
  const Names now = TempDir::listOf(history);
  ASSERT_EQ(now.size(), 2u);
  for (const std::string& name : now) EXPECT_TRUE(std::regex_search(name, std::regex("\\.last-save$")));
  EXPECT_EQ(copiesListed(dir.path(), "game.sav", inState(state.path())), Names{});
}

// A restore that cannot keep the file it replaces writes nothing.
TEST(CopyAsItWas, ARestoreIntoAFullHistoryFolderWritesNothing) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  for (int32_t health : {1, 2})
    ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), inState(state.path())).err, "");
  const Names before = TempDir::listOf(history);
  RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "2"}, "",
                            inState(state.path(), {"TAVRIN_FAIL_COPY=1",
                                                   "TAVRIN_FAIL_COPY_ERROR=" + std::to_string(ENOSPC)}));
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERROR: cannot restore 'game.sav': could not keep a copy in '" + history +
                         "': No space left on device\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 2));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 1));
  EXPECT_EQ(TempDir::listOf(dir.path()), (Names{"game.bak", "game.sav"}));
  EXPECT_EQ(TempDir::listOf(history), before);
}

// A saved game that holds what copy N holds is left as it is; one that
// holds what the newest copy holds is kept in the history already.
TEST(CopyAsItWas, ARestoreOfWhatTheGameHoldsWritesNothing) {
  TempDir dir, state;
  const RunOptions options = inState(state.path());
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  for (int32_t health : {1, 2})
    ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), options).err, "");
  // The copies hold 1 and 41; the game is made to hold 1 again.
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 1));
  const Names copies = copiesListed(dir.path(), "game.sav", options);
  for (bool dryRun : {true, false}) {
    Names args = {"--restore", "game.sav", "01"};
    if (dryRun) args.push_back("--dry-run");
    RunResult run = runTavrin(dir.path(), args, "", options);
    EXPECT_EQ(run.out, "'game.sav' already holds what copy 1 holds; nothing was written\n");
    EXPECT_EQ(run.err, dryRun ? "NOTE: dry run; nothing was written\n" : "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 1));
    EXPECT_EQ(copiesListed(dir.path(), "game.sav", options), copies);
  }
  // Copy 2 back: the file it replaces is copy 1 already.
  RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "2"}, "", options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 41));
  EXPECT_EQ(copiesListed(dir.path(), "game.sav", options), copies);
}

// The copy that a restore keeps of a game another program rewrote (its
// leader another) takes no record of the party before: the record of the
// last save is of a file that is no longer there.
TEST(CopyAsItWas, ARestoreKeepsNoStaleRecordOfAGameRewrittenByAnother) {
  TempDir dir, state, elsewhere;
  const RunOptions options = inState(state.path());
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  writeFileBytes(elsewhere.file("game.sav"), gameWithHealth(kGame, 41));
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1), options).err, "");
  ASSERT_EQ(runTavrin(elsewhere.path(), {"game.sav", "ELSKAR"}, "SWAP 1\nQUIT\n",
                      inState(elsewhere.file("state"))).status, 0);
  const Bytes rewritten = readFileBytes(elsewhere.file("game.sav"));
  writeFileBytes(dir.file("game.sav"), rewritten);
  RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "1"}, "", options);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  const Names copies = copiesListed(dir.path(), "game.sav", options);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(readFileBytes(copies[0]), rewritten);
  // Copy 1's line is followed by copy 2's, with no names between them.
  RunResult listed = runTavrin(dir.path(), {"--backups", "game.sav"}, "", options);
  EXPECT_EQ(listed.out.substr(listed.out.find('\n') + 1, 5), "  2  ") << listed.out;
}

// A save that retries a rewrite in place that failed midway copies the
// backup that the first attempt made, the file as loaded, and makes no copy
// of the half-written file ahead of it: on a disk with room for one copy
// (the fault library refuses the copy's twelfth step, one past a whole
// copy of this game) that copy is kept.
TEST(CopyAsItWas, ARetryAfterAFailedRewriteInPlaceCopiesTheFirstBackup) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kLarge, 41));
  // The rename onto the game is refused, so the game is rewritten in place;
  // ten writes make the new file, ten the backup, and the eighth of the
  // rewrite, past the party, finds the disk full.
  LiveTavrin save(dir.path(), {"game.sav", "ELSKAR"},
                  inState(state.path(), {"TAVRIN_FAIL_RENAME=2",
                                         "TAVRIN_FAIL_RENAME_ERROR=" + std::to_string(EPERM),
                                         "TAVRIN_FAIL_WRITE=28", "TAVRIN_FAIL_COPY=12",
                                         "TAVRIN_FAIL_COPY_ERROR=" + std::to_string(ENOSPC)}));
  ASSERT_TRUE(save.waitFor(testing_support::kPrompt));
  save.type(edit(1));
  ASSERT_TRUE(save.waitFor(testing_support::kPrompt));
  ASSERT_TRUE(save.waitFor(testing_support::kPrompt));  // the screen again after the failure
  ASSERT_NE(readFileBytes(dir.file("game.sav")), gameWithHealth(kLarge, 41));
  // The history folder is there now, so a copy could be made ahead.
  ASSERT_EQ(mkdir(state.file("tavrin").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(state.file("tavrin/backups").c_str(), 0700), 0);
  save.type("QUIT\n");
  RunResult run = save.finish();
  EXPECT_EQ(run.err, "ERROR: could not write output file 'game.sav': No space left on device; "
                     "the previous file is in 'game.bak'\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kLarge, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kLarge, 41));
  EXPECT_EQ(contentsOf(copiesListed(dir.path(), "game.sav", inState(state.path()))),
            std::vector<Bytes>{gameWithHealth(kLarge, 41)});
}
