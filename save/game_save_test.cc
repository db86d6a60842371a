#include "save/game_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "save/party_place_file.h"
#include "save/saved_game_load.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::ScopedVariable;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

// A saved game of two bytes, loaded, with the history below the test's
// own folder.
struct LoadedGame {
  TempDir dir;
  ScopedVariable state{"XDG_STATE_HOME"};
  ScopedVariable home{"HOME"};
  SavedGameFile file;
  BitImageHandle image;
  LoadedGame() {
    setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
    setenv("HOME", dir.path().c_str(), 1);
    writeFileBytes(dir.file("game.sav"), {0x12, 0x34});
    EXPECT_FALSE(loadBitImage(dir.file("game.sav"), file, image));
  }
};

// What the encoder saw: how often it ran, and whether the saved game was
// still untouched then.
struct Encoding {
  std::string path;
  int calls = 0;
  bool beforeTheWrite = false;
};

// Turns the image's first byte to 0xFF and gives a place at bit 3.
void encodeOnes(void* context, BitImage& image, PartyPlace& placeSaved) {
  Encoding& seen = *static_cast<Encoding*>(context);
  ++seen.calls;
  seen.beforeTheWrite = readFileBytes(seen.path) == std::vector<uint8_t>{0x12, 0x34};
  for (int i = 0; i < 8; ++i) image.bits[i] = '1';
  placeSaved.bit = 3;
}

TEST(GameSave, EncodesOnceWritesKeepsTheCopyAndBothRecords) {
  LoadedGame game;
  Encoding seen{game.dir.file("game.sav")};
  SaveOrders orders;
  orders.encoder = ImageEncoder{encodeOnes, &seen};
  PartyPlace asLoaded{};
  asLoaded.bit = 5;
  orders.placeAsLoaded = asLoaded;
  SaveOutcome outcome = saveGame(game.file, *game.image, orders);
  ASSERT_TRUE(outcome.saved());
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(outcome.changed);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.beforeTheWrite);
  EXPECT_EQ(readFileBytes(game.dir.file("game.sav")), (std::vector<uint8_t>{0xFF, 0x34}));
  EXPECT_EQ(readFileBytes(game.dir.file("game.bak")), (std::vector<uint8_t>{0x12, 0x34}));
  ASSERT_TRUE(outcome.copy);
  EXPECT_TRUE(outcome.copy->kept());
  ASSERT_TRUE(outcome.records);
  EXPECT_TRUE(outcome.records->kept());
  EXPECT_EQ(outcome.stateHome, game.dir.file("state"));
  // The save's record holds the file as saved, the copy's the file as loaded.
  std::optional<PartyPlace> saved = readLastSavePlace(savedGameRealPath(game.file));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->bit, 3);
  EXPECT_TRUE(sameIdentity(saved->identity, game.file.identity));
  std::optional<PartyPlace> copied = readCopyPlace(outcome.copy->name);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->bit, 5);
  EXPECT_EQ(copied->realPath, saved->realPath);
}

// A save that writes over a file another program wrote (the run warned of
// it once) keeps a copy of that file, but the copy holds no party as loaded.
TEST(GameSave, TheCopyOfAFileWrittenByAnotherProgramHasNoRecordAsLoaded) {
  LoadedGame game;
  writeFileBytes(game.dir.file("game.sav"), {7, 7, 7});
  SaveOrders orders;
  orders.warnedOfChange = true;
  orders.placeSaved = PartyPlace{};
  orders.placeAsLoaded = PartyPlace{};
  SaveOutcome outcome = saveGame(game.file, *game.image, orders);
  ASSERT_TRUE(outcome.saved());
  EXPECT_EQ(readFileBytes(game.dir.file("game.bak")), (std::vector<uint8_t>{7, 7, 7}));
  ASSERT_TRUE(outcome.copy);
  ASSERT_TRUE(outcome.copy->kept());
  EXPECT_TRUE(readLastSavePlace(savedGameRealPath(game.file)));
  EXPECT_FALSE(readCopyPlace(outcome.copy->name));
  // Its record names the saved game alone.
  std::optional<PartyPlace> record = readCopyRecord(outcome.copy->name);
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
    SaveOutcome outcome = saveGame(game.file, *game.image, SaveOrders{});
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
    bool changed;
    FailedStep failed;
  } cases[] = {
      {"rewritten", [](const TempDir& d) { writeFileBytes(d.file("game.sav"), {7, 7, 7}); },
       IfChanged::kWarnOnce, false, true, FailedStep::kNone},
      {"rewritten, warned before",
       [](const TempDir& d) { writeFileBytes(d.file("game.sav"), {7, 7, 7}); },
       IfChanged::kWarnOnce, true, false, FailedStep::kNone},
      {"rewritten, refused however often",
       [](const TempDir& d) { writeFileBytes(d.file("game.sav"), {7, 7, 7}); },
       IfChanged::kRefuse, true, true, FailedStep::kNone},
      {"removed", [](const TempDir& d) { unlink(d.file("game.sav").c_str()); },
       IfChanged::kRefuse, false, true, FailedStep::kNone},
      {"a folder now",
       [](const TempDir& d) {
         unlink(d.file("game.sav").c_str());
         mkdir(d.file("game.sav").c_str(), 0755);
       },
       IfChanged::kWarnOnce, true, false, FailedStep::kNotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedGame game;
    c.change(game.dir);
    Encoding seen{game.dir.file("game.sav")};
    SaveOrders orders;
    orders.ifChanged = c.ifChanged;
    orders.warnedOfChange = c.warnedOfChange;
    orders.encoder = ImageEncoder{encodeOnes, &seen};
    SaveOutcome outcome = saveGame(game.file, *game.image, orders);
    EXPECT_EQ(outcome.changed, c.changed);
    EXPECT_EQ(outcome.failure.step, c.failed);
    const bool written = !c.changed && c.failed == FailedStep::kNone;
    EXPECT_EQ(outcome.saved(), written);
    EXPECT_EQ(seen.calls, written ? 1 : 0);
    EXPECT_EQ(access(game.dir.file("game.bak").c_str(), F_OK) == 0, written);
    EXPECT_EQ(access(game.dir.file("state").c_str(), F_OK) == 0, written);
  }
}

TEST(GameSave, AGameMissingAtTheLoadMustStillBeMissing) {
  for (bool madeMeanwhile : {false, true}) {
    SCOPED_TRACE(madeMeanwhile);
    LoadedGame game;
    SavedGameFile missing;
    ASSERT_FALSE(locateSavedGame(game.dir.file("new.sav"), missing));
    ASSERT_FALSE(missing.exists);
    if (madeMeanwhile) writeFileBytes(game.dir.file("new.sav"), {9});
    SaveOutcome outcome = saveGame(missing, *game.image, SaveOrders{});
    EXPECT_EQ(outcome.changed, madeMeanwhile);
    EXPECT_EQ(outcome.saved(), !madeMeanwhile);
    const std::vector<uint8_t> left =
        madeMeanwhile ? std::vector<uint8_t>{9} : std::vector<uint8_t>{0x12, 0x34};
    EXPECT_EQ(readFileBytes(game.dir.file("new.sav")), left);
    // Nothing stood under the name: there is no backup and no copy.
    EXPECT_FALSE(outcome.copy);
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
    orders.placeSaved = PartyPlace{};
    orders.recordsWithoutCopy = recordsWithoutCopy;
    SaveOutcome outcome = saveGame(game.file, *game.image, orders);
    ASSERT_TRUE(outcome.saved());
    ASSERT_TRUE(outcome.copy);
    EXPECT_TRUE(outcome.copy->failure);
    EXPECT_EQ(outcome.records.has_value(), recordsWithoutCopy);
    if (outcome.records) {
      EXPECT_TRUE(outcome.records->failure);
    }
  }
}

}  // namespace
