#include "saved_game/game_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "history/party_place_file.h"
#include "history/save_history.h"
#include "saved_game/saved_game_load.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

// The clock of the tests' worlds: 2024-03-09 16:00:00 UTC, unless a test
// sets it.
constexpr time_t kTestTime = 1710000000;
time_t testTime = kTestTime;
time_t testClock() { return testTime; }

// A saved game of two bytes, loaded, with the history below the test's
// own folder, the test's clock and a short wait for the lock.
struct LoadedGame {
  TempDir dir;
  SaveWorld world;
  SavedGameFile file;
  BitImageHandle image;
  LoadedGame() {
    world.stateHome = dir.file("state");
    world.clock = testClock;
    world.lockWaitMilliseconds = 50;
    writeFileBytes(dir.file("game.sav"), {0x12, 0x34});
    EXPECT_FALSE(loadBitImage(dir.file("game.sav"), file, image));
  }
};

// What the encoding saw: how often it ran, and whether the saved game was
// still untouched then.
struct Encoding {
  std::string path;
  int calls = 0;
  bool beforeTheWrite = false;
};

// Turns the image's first byte to 0xFF and gives a place at bit 3, as the
// driver encodes the party while the save is held.
PartyPlace encodeOnes(Encoding& seen, BitImage& image) {
  ++seen.calls;
  seen.beforeTheWrite = readFileBytes(seen.path) == std::vector<uint8_t>{0x12, 0x34};
  for (int i = 0; i < 8; ++i) image.bits[i] = '1';
  PartyPlace placeSaved{};
  placeSaved.bit = 3;
  return placeSaved;
}

// The save of `file` held, encoded with `seen` where given (else saved with
// `placeSaved` as it is), and committed.
SaveOutcome saveHeld(LoadedGame& game, SavedGameFile& file, const SaveOrders& orders,
                     Encoding* seen, std::optional<PartyPlace> placeSaved = std::nullopt) {
  HeldSave held;
  if (holdSave(file, game.world, orders, held) && seen) placeSaved = encodeOnes(*seen, *game.image);
  return commitSave(held, *game.image, placeSaved);
}

// The name of the newest copy of the saved game in the history; "" for none.
std::string newestCopyName(const LoadedGame& game) {
  const HistoryListing copies = listCopies(game.world.stateHome, savedGameRealPath(game.file));
  if (copies.paths.empty()) return "";
  return copies.paths.front().substr(copies.paths.front().rfind('/') + 1);
}

TEST(GameSave, EncodesOnceWritesKeepsTheCopyAndBothRecords) {
  LoadedGame game;
  Encoding seen{game.dir.file("game.sav")};
  SaveOrders orders;
  PartyPlace asLoaded{};
  asLoaded.bit = 5;
  orders.placeAsLoaded = asLoaded;
  SaveOutcome outcome = saveHeld(game, game.file, orders, &seen);
  ASSERT_TRUE(outcome.saved());
  EXPECT_FALSE(outcome.stopped);
  EXPECT_FALSE(outcome.changed());
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.beforeTheWrite);
  EXPECT_EQ(readFileBytes(game.dir.file("game.sav")), (std::vector<uint8_t>{0xFF, 0x34}));
  EXPECT_EQ(readFileBytes(game.dir.file("game.bak")), (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_TRUE(outcome.previousInBackup);
  EXPECT_EQ(outcome.backupShown, game.dir.file("game.bak"));
  EXPECT_FALSE(outcome.copyFailed);
  EXPECT_FALSE(outcome.recordsFailed);
  EXPECT_EQ(outcome.historyFolder, game.dir.file("state/tavrin/backups"));
  const std::string copyName = newestCopyName(game);
  ASSERT_NE(copyName, "");
  // The save's record holds the file as saved, the copy's the file as loaded.
  std::optional<PartyPlace> saved =
      readLastSavePlace(game.world.stateHome, savedGameRealPath(game.file));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->bit, 3);
  EXPECT_TRUE(sameIdentity(saved->identity, game.file.identity));
  std::optional<PartyPlace> copied = readCopyPlace(game.world.stateHome, copyName);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->bit, 5);
  EXPECT_EQ(copied->realPath, saved->realPath);
  // The copy's name holds the time that the world's clock gave.
  EXPECT_NE(copyName.find("." + copyTimeText(kTestTime) + "-"), std::string::npos) << copyName;
}

// A save that writes over a file another program wrote (the run warned of
// it once) keeps a copy of that file, but the copy holds no party as loaded.
TEST(GameSave, TheCopyOfAFileWrittenByAnotherProgramHasNoRecordAsLoaded) {
  LoadedGame game;
  writeFileBytes(game.dir.file("game.sav"), {7, 7, 7});
  SaveOrders orders;
  orders.warnedOfChange = true;
  orders.placeAsLoaded = PartyPlace{};
  SaveOutcome outcome = saveHeld(game, game.file, orders, nullptr, PartyPlace{});
  ASSERT_TRUE(outcome.saved());
  EXPECT_EQ(readFileBytes(game.dir.file("game.bak")), (std::vector<uint8_t>{7, 7, 7}));
  ASSERT_FALSE(outcome.copyFailed);
  const std::string copyName = newestCopyName(game);
  ASSERT_NE(copyName, "");
  const std::string& home = game.world.stateHome;
  EXPECT_TRUE(readLastSavePlace(home, savedGameRealPath(game.file)));
  EXPECT_FALSE(readCopyPlace(home, copyName));
  // Its record names the saved game alone.
  std::optional<PartyPlace> record = readCopyRecord(home, copyName);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->realPath, savedGameRealPath(game.file));
  EXPECT_FALSE(record->partyKnown);
  EXPECT_FALSE(record->content);
}

// The signals that end a run stay held while the outcome lives, so that
// what the save came to is said first.
TEST(GameSave, TheOutcomeHoldsTheSignalsThatEndARun) {
  LoadedGame game;
  auto blocked = [] {
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGTERM) == 1;
  };
  {
    SaveOutcome outcome = saveHeld(game, game.file, SaveOrders{}, nullptr);
    ASSERT_TRUE(outcome.saved());
    EXPECT_TRUE(blocked());
  }
  EXPECT_FALSE(blocked());
}

// A file changed or replaced since the load, or one missing at the load
// that is there now, is written over only as the orders let it; what is no
// regular file never. Nothing is encoded or made for a refused save.
TEST(GameSave, RefusesAsTheOrdersSayAndMakesNothing) {
  const struct {
    const char* what;
    void (*change)(const TempDir& dir);
    IfChanged ifChanged;
    bool warnedOfChange;
    FailedStep stopped;  // kChanged: refused as changed
  } cases[] = {
      {"rewritten", [](const TempDir& d) { writeFileBytes(d.file("game.sav"), {7, 7, 7}); },
       IfChanged::kWarnOnce, false, FailedStep::kChanged},
      {"rewritten, warned before",
       [](const TempDir& d) { writeFileBytes(d.file("game.sav"), {7, 7, 7}); },
       IfChanged::kWarnOnce, true, FailedStep::kNone},
      {"rewritten, refused however often",
       [](const TempDir& d) { writeFileBytes(d.file("game.sav"), {7, 7, 7}); },
       IfChanged::kRefuse, true, FailedStep::kChanged},
      {"removed", [](const TempDir& d) { unlink(d.file("game.sav").c_str()); },
       IfChanged::kRefuse, false, FailedStep::kChanged},
      {"a folder now",
       [](const TempDir& d) {
         unlink(d.file("game.sav").c_str());
         mkdir(d.file("game.sav").c_str(), 0755);
       },
       IfChanged::kWarnOnce, true, FailedStep::kNotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedGame game;
    c.change(game.dir);
    Encoding seen{game.dir.file("game.sav")};
    SaveOrders orders;
    orders.ifChanged = c.ifChanged;
    orders.warnedOfChange = c.warnedOfChange;
    SaveOutcome outcome = saveHeld(game, game.file, orders, &seen);
    EXPECT_EQ(outcome.changed(), c.stopped == FailedStep::kChanged);
    EXPECT_EQ(outcome.stopped.step, c.stopped);
    EXPECT_EQ(outcome.part, SavePart::kSavedGame);
    const bool written = c.stopped == FailedStep::kNone;
    EXPECT_EQ(outcome.saved(), written);
    EXPECT_EQ(seen.calls, written ? 1 : 0);
    EXPECT_EQ(access(game.dir.file("game.bak").c_str(), F_OK) == 0, written);
    EXPECT_EQ(access(game.dir.file("state").c_str(), F_OK) == 0, written);
  }
}

// A held save keeps another from being held for the world's whole wait;
// one let go, by rollbackSave or its end, has made nothing and holds
// nothing, so the next is held at once.
TEST(GameSave, AHeldSaveHoldsOffAnotherUntilItIsLetGo) {
  LoadedGame game;
  SavedGameFile second;
  ASSERT_FALSE(locateSavedGame(game.dir.file("game.sav"), second));
  second.identity = game.file.identity;
  {
    HeldSave held;
    ASSERT_TRUE(holdSave(game.file, game.world, SaveOrders{}, held));
    HeldSave other;
    EXPECT_FALSE(holdSave(second, game.world, SaveOrders{}, other));
    EXPECT_EQ(other.refused.stopped.step, FailedStep::kLockBusy);
    // The refusal is what committing it gives, with nothing written.
    SaveOutcome refused = commitSave(other, *game.image, PartyPlace{});
    EXPECT_EQ(refused.stopped.step, FailedStep::kLockBusy);
    EXPECT_FALSE(refused.saved());
    rollbackSave(held);
    EXPECT_TRUE(holdSave(second, game.world, SaveOrders{}, other));
  }
  HeldSave again;
  EXPECT_TRUE(holdSave(game.file, game.world, SaveOrders{}, again));
  rollbackSave(again);
  // A reader's lock held for the whole wait is named as such.
  int reader = open(game.dir.file("game.sav").c_str(), O_RDONLY | O_CLOEXEC);
  struct flock whole = {};
  whole.l_type = F_RDLCK;
  ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &whole), 0);
  EXPECT_FALSE(holdSave(game.file, game.world, SaveOrders{}, again));
  EXPECT_EQ(again.refused.stopped.step, FailedStep::kReadLocked);
  close(reader);
  EXPECT_EQ(readFileBytes(game.dir.file("game.sav")), (std::vector<uint8_t>{0x12, 0x34}));
  EXPECT_EQ(TempDir::listOf(game.dir.path()), (std::vector<std::string>{"game.sav"}));
}

// Each copy is named by the time the world's clock gives at its save, and
// keeps its place in the order of the saves when the clock goes back,
// which the outcome says; a clock past the year 9999 names that year's
// last second.
TEST(GameSave, TheWorldsClockTimesEachCopyAndTheOrderOutlastsIt) {
  LoadedGame game;
  const time_t evening = 1798135200;  // 2026-12-24 18:00:00 UTC
  const struct {
    time_t clock;
    bool behind;
    const char* named;
  } saves[] = {
      {evening, false, "20261224T180000Z-1"},
      {evening - 6 * 3600, true, "20261224T120000Z-2"},
      {evening - 6 * 3600, false, "20261224T120000Z-3"},
      {400000000000, false, "99991231T235959Z-4"},
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < std::size(saves); ++i) {
    SCOPED_TRACE(i);
    testTime = saves[i].clock;
    game.image->bits[0] = i % 2 == 0 ? '1' : '0';
    SaveOutcome outcome = saveHeld(game, game.file, SaveOrders{}, nullptr, PartyPlace{});
    ASSERT_FALSE(outcome.copyFailed);
    EXPECT_EQ(outcome.clockBehind, saves[i].behind);
    const std::string name = newestCopyName(game);
    EXPECT_EQ(name.substr(name.rfind('.') + 1), saves[i].named);
    names.insert(names.begin(), game.world.stateHome + "/tavrin/backups/" + name);
  }
  testTime = kTestTime;
  EXPECT_EQ(listCopies(game.world.stateHome, savedGameRealPath(game.file)).paths, names);
}

TEST(GameSave, AGameMissingAtTheLoadMustStillBeMissing) {
  for (bool madeMeanwhile : {false, true}) {
    SCOPED_TRACE(madeMeanwhile);
    LoadedGame game;
    SavedGameFile missing;
    ASSERT_FALSE(locateSavedGame(game.dir.file("new.sav"), missing));
    ASSERT_FALSE(missing.exists);
    if (madeMeanwhile) writeFileBytes(game.dir.file("new.sav"), {9});
    SaveOutcome outcome = saveHeld(game, missing, SaveOrders{}, nullptr);
    EXPECT_EQ(outcome.changed(), madeMeanwhile);
    EXPECT_EQ(outcome.saved(), !madeMeanwhile);
    const std::vector<uint8_t> left =
        madeMeanwhile ? std::vector<uint8_t>{9} : std::vector<uint8_t>{0x12, 0x34};
    EXPECT_EQ(readFileBytes(game.dir.file("new.sav")), left);
    // Nothing stood under the name: there is no backup and no copy.
    EXPECT_FALSE(outcome.previousInBackup);
    EXPECT_FALSE(outcome.copyFailed);
    EXPECT_EQ(newestCopyName(game), "");
  }
}

// A copy that fails keeps the records from being written, unless the
// orders want the save's own record all the same.
TEST(GameSave, AFailedCopyKeepsNoRecordsUnlessAskedTo) {
  for (bool recordsWithoutCopy : {false, true}) {
    SCOPED_TRACE(recordsWithoutCopy);
    LoadedGame game;
    // The backups folder is a file: neither the copy nor a record is kept.
    ASSERT_EQ(mkdir(game.dir.file("state").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(game.dir.file("state/tavrin").c_str(), 0700), 0);
    writeFileBytes(game.dir.file("state/tavrin/backups"), {});
    SaveOrders orders;
    orders.recordsWithoutCopy = recordsWithoutCopy;
    SaveOutcome outcome = saveHeld(game, game.file, orders, nullptr, PartyPlace{});
    ASSERT_TRUE(outcome.saved());
    EXPECT_TRUE(outcome.copyFailed);
    EXPECT_EQ(static_cast<bool>(outcome.recordsFailed), recordsWithoutCopy);
  }
}

}  // namespace
