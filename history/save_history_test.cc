#include "history/save_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "files/state_folder.h"
#include "records/party_place.h"

#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::ScopedVariable;
using testing_support::everythingBelow;
using testing_support::TempDir;
using testing_support::writeFileText;
using Names = std::vector<std::string>;

namespace {

constexpr time_t kChristmasMorning = 1798107300;  // 2026-12-24 10:15:00 UTC
const std::string kAtChristmas = "20261224T101500Z";

// A folder holding a backup, opened as the save holds the saved game's.
struct GameFolder {
  TempDir dir;
  int fd = -1;
  GameFolder() { fd = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }
  ~GameFolder() { close(fd); }
  std::string realPath(const std::string& name) const {
    return std::filesystem::canonical(dir.path()).string() + "/" + name;
  }
};

// The name a copy of `path` gets at `time`: '/' as '%'.
std::string copyNameOf(std::string path, const std::string& time) {
  for (char& c : path)
    if (c == '/') c = '%';
  return path + "." + time;
}

// The name a copy of `path` made at `time` gets as copy `place` in the
// order of the saves; copyNameOf alone is a name of an earlier version.
std::string newNameOf(const std::string& path, const std::string& time, int place = 1) {
  return copyNameOf(path, time) + "-" + std::to_string(place);
}

// The 64-bit FNV-1a hash of `bytes` in 16 lower-case hexadecimal digits.
std::string hashText(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325u;
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// The name a copy of `path` gets at `time` where the path itself does not
// fit: its hash and the tail `tail` of it.
std::string hashedNameOf(const std::string& path, const std::string& tail, const std::string& time) {
  return "%%" + hashText(path) + "%" + copyNameOf(tail, time);
}

// A saved game's folder, and a state folder with its history folder made.
class HistoryOfOneGame : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(makeFolders(history)); }
  GameFolder game;
  TempDir state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = game.realPath("game.sav");
};

ino_t inodeOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

TEST(SaveHistory, TheHistoryFolderIsInTheStateFolder) {
  EXPECT_EQ(historyFolderIn("/state"), "/state/tavrin/backups");
}

TEST(SaveHistory, TimesAreInUtcWithFourDigitsOfYear) {
  ScopedVariable zone("TZ");
  setenv("TZ", "Pacific/Kiritimati", 1);
  const std::pair<time_t, std::string> cases[] = {
      {kChristmasMorning, kAtChristmas},
      {0, "19700101T000000Z"},
      {253402300799, "99991231T235959Z"},
      {253402300800, "99991231T235959Z"},  // the year 10000
      {INT64_MAX, "99991231T235959Z"},
      {-61851600000, "00100101T000000Z"},  // the year 10
  };
  for (const auto& [when, text] : cases) EXPECT_EQ(copyTimeText(when), text) << when;
}

TEST(SaveHistory, ACopyIsAPrivateFileOfItsOwnUnderAFreeName) {
  GameFolder game;
  TempDir state;
  const std::string history = state.file("tavrin/backups");
  writeFileText(game.dir.file("game.bak"), "first");
  chmod(game.dir.file("game.bak").c_str(), 04755);
  const std::string real = game.realPath("game.sav");
  const std::string stem = copyNameOf(real, kAtChristmas);
  const std::string name = stem + "-1";
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path());
  ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
  EXPECT_FALSE(copy.clockBehind);
  EXPECT_EQ(TempDir::listOf(history), (Names{name}));
  struct stat info = {};
  ASSERT_EQ(stat((history + "/" + name).c_str(), &info), 0);
  EXPECT_NE(info.st_ino, inodeOf(game.dir.file("game.bak")));
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, geteuid());
  // What is done to the backup later stays out of the copy.
  writeFileText(game.dir.file("game.bak"), "changed");
  EXPECT_EQ(readFileText(history + "/" + name), "first");
  // The folders made on the way are private.
  for (const char* folder : {"tavrin", "tavrin/backups"}) {
    stat(state.file(folder).c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }
  // More copies are numbered past every place taken, and take a name only
  // where it is free: here a folder holds one.
  writeFileText(history + "/" + stem + "-2", "another run's");
  mkdir((history + "/" + stem + "-3").c_str(), 0700);
  auto keepAgain = [&](const char* contents) {
    unlink(game.dir.file("game.bak").c_str());
    writeFileText(game.dir.file("game.bak"), contents);
    ASSERT_TRUE(keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path()).kept());
  };
  keepAgain("second");
  keepAgain("third");
  EXPECT_EQ(TempDir::listOf(history),
            (Names{name, stem + "-2", stem + "-3", stem + "-4", stem + "-5"}));
  EXPECT_EQ(readFileText(history + "/" + name), "first");
  EXPECT_EQ(readFileText(history + "/" + stem + "-4"), "second");
  EXPECT_EQ(readFileText(history + "/" + stem + "-5"), "third");
  // The newest gone, and its record left: its place is never taken again.
  unlink((history + "/" + stem + "-5").c_str());
  writeFileText(history + "/" + copyRecordName(stem + "-6"), "left by a crash");
  keepAgain("fourth");
  HistoryListing listed = listCopies(state.path(), real);
  ASSERT_FALSE(listed.failure);
  EXPECT_EQ(listed.paths, (Names{history + "/" + stem + "-7", history + "/" + stem + "-4",
                                 history + "/" + stem + "-2", history + "/" + name}));
  EXPECT_EQ(readFileText(history + "/" + stem + "-7"), "fourth");
}

TEST_F(HistoryOfOneGame, CopiesMadeAsLinksAreCopiedApartAtTheNextCopy) {
  // As an earlier version left them: copies that are second links of the
  // backups, this saved game's and another's.
  const std::string linked = history + "/" + copyNameOf(real, "20261201T080000Z");
  const std::string others = history + "/" + copyNameOf(real + "x", "20261201T080000Z");
  writeFileText(game.dir.file("old.bak"), "old");
  writeFileText(game.dir.file("other.bak"), "other");
  ASSERT_EQ(link(game.dir.file("old.bak").c_str(), linked.c_str()), 0);
  ASSERT_EQ(link(game.dir.file("other.bak").c_str(), others.c_str()), 0);
  writeFileText(game.dir.file("game.bak"), "new");
  ASSERT_TRUE(keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path()).kept());
  writeFileText(game.dir.file("old.bak"), "changed");
  EXPECT_EQ(readFileText(linked), "old");
  struct stat info = {};
  stat(linked.c_str(), &info);
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  stat(others.c_str(), &info);
  EXPECT_EQ(info.st_nlink, 2u);  // another saved game's history is left to its own saves
  EXPECT_EQ(TempDir::listOf(history).size(), 3u);  // and no temporary file
}

// A folder on the memory file system, apart from the temporary folder.
class MemoryFolder {
 public:
  MemoryFolder() {
    char pattern[] = "/dev/shm/tavrin-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~MemoryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SaveHistory, OnAnotherFileSystemTheCopyIsWrittenSyncedAndPrivate) {
  GameFolder game;
  MemoryFolder state;
  struct stat gameInfo = {}, stateInfo = {};
  if (state.path().empty() || stat(game.dir.path().c_str(), &gameInfo) != 0 ||
      stat(state.path().c_str(), &stateInfo) != 0 || gameInfo.st_dev == stateInfo.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string history = state.path() + "/tavrin/backups";
  const std::string contents(3 << 20, 'x');  // more than one block of the copy
  writeFileText(game.dir.file("game.bak"), contents + "end");
  chmod(game.dir.file("game.bak").c_str(), 04755);
  const std::string real = game.realPath("game.sav");
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path());
  ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
  const std::string name = newNameOf(real, kAtChristmas);
  EXPECT_EQ(TempDir::listOf(history), (Names{name}));  // no temporary file left
  EXPECT_EQ(readFileText(history + "/" + name), contents + "end");
  struct stat info = {};
  stat((history + "/" + name).c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A large saved game is copied while it is saved: the history keeps that
// copy where the backup is the file it copied, and copies the backup
// itself where the backup is another file; either way nothing else is
// left in the history.
TEST_F(HistoryOfOneGame, ACopyMadeAheadIsKeptOnlyWhereTheBackupIsTheFileItCopied) {
  const std::string large(std::size_t{9} << 20, 'o');
  for (bool backupIsTheFile : {true, false}) {
    SCOPED_TRACE(backupIsTheFile ? "the file became the backup" : "the backup is another file");
    for (const std::string& name : TempDir::listOf(history)) unlink((history + "/" + name).c_str());
    unlink(game.dir.file("game.bak").c_str());
    writeFileText(game.dir.file("game.sav"), large + "old");
    const Descriptor historyFolder = openHistoryFolderAsItIs(state.path());
    CopyAheadHandle ahead;
    ASSERT_FALSE(startHistoryCopyAhead(game.fd, "game.sav", historyFolder.fd, ahead));
    ASSERT_TRUE(ahead);
    if (backupIsTheFile)
      rename(game.dir.file("game.sav").c_str(), game.dir.file("game.bak").c_str());
    else
      writeFileText(game.dir.file("game.bak"), large + "bak");
    HistoryCopy copy =
        keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path(), ahead.get());
    ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
    ahead.reset();
    const std::string name = newNameOf(real, kAtChristmas);
    EXPECT_EQ(TempDir::listOf(history), (Names{name}));
    EXPECT_EQ(readFileText(history + "/" + name), large + (backupIsTheFile ? "old" : "bak"));
  }
}

// No copy is begun where it could only be wasted or would leave a trace of
// a save that fails: no history folder yet, a small file, a file with a
// second name (its save rewrites it in place).
TEST(SaveHistory, NoCopyAheadWhereItCouldNotBeKept) {
  const std::string large(std::size_t{9} << 20, 'o');
  GameFolder game;
  TempDir state;
  writeFileText(game.dir.file("game.sav"), large);
  // None of these is a failure: the copy is only not worth making.
  auto startAhead = [&](const char* name) {
    CopyAheadHandle ahead;
    EXPECT_FALSE(startHistoryCopyAhead(game.fd, name, openHistoryFolderAsItIs(state.path()).fd,
                                       ahead));
    return ahead;
  };
  EXPECT_FALSE(startAhead("game.sav"));
  EXPECT_EQ(state.list(), Names{});
  ASSERT_FALSE(makeFolders(state.file("tavrin/backups")));
  writeFileText(game.dir.file("small.sav"), "small");
  EXPECT_FALSE(startAhead("small.sav"));
  link(game.dir.file("game.sav").c_str(), game.dir.file("other.sav").c_str());
  EXPECT_FALSE(startAhead("game.sav"));
  unlink(game.dir.file("other.sav").c_str());
  EXPECT_TRUE(startAhead("game.sav"));
  EXPECT_EQ(TempDir::listOf(state.file("tavrin/backups")), Names{});
  // A file that cannot be looked at is a failure, though a quiet one.
  CopyAheadHandle none;
  const Failure missing = startHistoryCopyAhead(
      game.fd, "missing.sav", openHistoryFolderAsItIs(state.path()).fd, none);
  EXPECT_EQ(missing.step, FailedStep::kOpen);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(none);
}

TEST_F(HistoryOfOneGame, TheNewestTenOfEachSavedGameStay) {
  // Twelve older copies, of which two within one second; a copy of another
  // saved game whose name begins like this one's, and one whose name holds
  // a time; and files that only look like copies.
  Names older;
  for (int day = 10; day < 21; ++day) older.push_back(copyNameOf(real, "202612" + std::to_string(day) + "T080000Z"));
  older.push_back(older.back() + ".1");
  for (const std::string& name : older) {
    writeFileText(history + "/" + name, name);
    writeFileText(history + "/" + copyRecordName(name), "record of " + name);
  }
  const Names others = {copyNameOf(real + "x", "20261201T080000Z"),
                        copyNameOf(real + ".20261201T080000Z", "20261201T080000Z"),
                        copyNameOf(real, "20261201T080000Z") + ".01",
                        copyNameOf(real, "20261201T080000Z") + ".x",
                        copyNameOf(real, "2026120T080000Z")};
  for (const std::string& name : others) writeFileText(history + "/" + name, name);
  writeFileText(game.dir.file("game.bak"), "newest");
  ASSERT_TRUE(keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path()).kept());
  HistoryListing listed = listCopies(state.path(), real);
  ASSERT_FALSE(listed.failure);
  Names expected = {history + "/" + newNameOf(real, kAtChristmas)};
  for (auto name = older.rbegin(); expected.size() < kKeptCopies; ++name)
    expected.push_back(history + "/" + *name);
  EXPECT_EQ(listed.paths, expected);
  for (const std::string& name : others) EXPECT_EQ(readFileText(history + "/" + name), name);
  // A copy's record goes with it, and stays while the copy does.
  for (std::size_t i = 0; i < older.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(history + "/" + copyRecordName(older[i])),
              i + kKeptCopies > older.size())
        << older[i];
  EXPECT_EQ(TempDir::listOf(history).size(), kKeptCopies + (kKeptCopies - 1) + others.size());
}

TEST(SaveHistory, RecordsLieBesideTheCopiesAndAreNoCopies) {
  GameFolder game;
  TempDir state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = game.realPath("game.sav");
  const std::string name = newNameOf(real, kAtChristmas);
  EXPECT_EQ(saveRecordName(real), copyNameOf(real, "last-save"));
  EXPECT_EQ(copyRecordName(name), name + ".party");
  EXPECT_EQ(saveRecordName("/games/50%/game.sav"),
            hashedNameOf("/games/50%/game.sav", "/games/50%/game.sav", "last-save"));
  EXPECT_EQ(saveRecordName(""), "");
  // Written whole into the folder, made as far as missing, private.
  for (const char* text : {"first", "second"}) {
    HistoryCopy kept = keepHistoryRecords(state.path(), {{saveRecordName(real), text}});
    ASSERT_TRUE(kept.kept()) << failureReason(kept.failure);
  }
  writeFileText(game.dir.file("game.bak"), "the file as it was");
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path());
  ASSERT_TRUE(copy.kept());
  EXPECT_EQ(copy.name, name);
  ASSERT_TRUE(keepHistoryRecords(state.path(), {{copyRecordName(copy.name), "of the copy"}}).kept());
  EXPECT_EQ(TempDir::listOf(history), (Names{name, name + ".party", saveRecordName(real)}));
  struct stat info = {};
  for (const std::string& record : {saveRecordName(real), name + ".party"}) {
    stat((history + "/" + record).c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << record;
  }
  stat(state.file("tavrin").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  std::string text;
  ASSERT_FALSE(readHistoryRecord(state.path(), saveRecordName(real), 6, text));
  EXPECT_EQ(text, "second");
  EXPECT_EQ(readHistoryRecord(state.path(), saveRecordName(real), 5, text).step,
            FailedStep::kTooLarge);
  EXPECT_EQ(readHistoryRecord(state.path(), saveRecordName(real + "x"), 100, text).error, ENOENT);
  EXPECT_STREQ(readHistoryRecord("", saveRecordName(real), 100, text).cause,
               "neither XDG_STATE_HOME nor HOME is set");
  EXPECT_EQ(listCopies(state.path(), real).paths, (Names{history + "/" + name}));
  // A file in the way of the history folder fails with the system's reason.
  writeFileText(state.file("file"), "x");
  HistoryCopy blocked = keepHistoryRecords(state.file("file"), {{"r", "x"}});
  EXPECT_TRUE(blocked.failure);
  EXPECT_STREQ(failureReason(blocked.failure), "Not a directory");
}

TEST_F(HistoryOfOneGame, TheNewestCopyOfEachOfTheSevenDaysBeforeStays) {
  // Copies already there (by their times), the time of the new copy, and
  // the times that stay, newest first.
  struct Case {
    const char* what;
    Names times;
    time_t when;
    Names kept;
  };
  const time_t kMarchFirst = 1803895200;  // 2027-03-01 10:00:00 UTC
  Names burst;  // eleven copies early on Christmas Eve, the last the newest
  for (int number = 0; number <= 10; ++number)
    burst.push_back(number == 0 ? "20261224T080000Z" : "20261224T080000Z." + std::to_string(number));
  const Case cases[] = {
      {"a burst of saves keeps the latest days that hold copies, however far back",
       [&] {
         Names times = burst;
         for (const char* time : {"20261223T200000Z", "20261223T090000Z", "20261221T120000Z",
                                  "20261217T000000Z", "20261216T235959Z", "20251223T120000Z"})
           times.push_back(time);
         return times;
       }(),
       kChristmasMorning,
       {kAtChristmas, "20261224T080000Z.10", "20261224T080000Z.9", "20261224T080000Z.8",
        "20261224T080000Z.7", "20261224T080000Z.6", "20261224T080000Z.5", "20261224T080000Z.4",
        "20261224T080000Z.3", "20261224T080000Z.2", "20261223T200000Z", "20261221T120000Z",
        "20261217T000000Z", "20261216T235959Z", "20251223T120000Z"}},
      {"the newest of a day among the ten, the day's older ones go",
       {"20261223T200000Z", "20261223T190000Z", "20261223T180000Z", "20261223T170000Z",
        "20261223T160000Z", "20261223T150000Z", "20261223T140000Z", "20261223T130000Z",
        "20261223T120000Z", "20261223T110000Z", "20261223T100000Z", "20261222T100000Z"},
       kChristmasMorning,
       {kAtChristmas, "20261223T200000Z", "20261223T190000Z", "20261223T180000Z",
        "20261223T170000Z", "20261223T160000Z", "20261223T150000Z", "20261223T140000Z",
        "20261223T130000Z", "20261223T120000Z", "20261222T100000Z"}},
      {"days across the end of February",
       {"20270301T090000Z", "20270301T080000Z", "20270301T070000Z", "20270301T060000Z",
        "20270301T050000Z", "20270301T040000Z", "20270301T030000Z", "20270301T020000Z",
        "20270301T010000Z", "20270301T000000Z", "20270228T010000Z", "20270222T000000Z",
        "20270221T235959Z"},
       kMarchFirst,
       {"20270301T100000Z", "20270301T090000Z", "20270301T080000Z", "20270301T070000Z",
        "20270301T060000Z", "20270301T050000Z", "20270301T040000Z", "20270301T030000Z",
        "20270301T020000Z", "20270301T010000Z", "20270228T010000Z", "20270222T000000Z",
        "20270221T235959Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(history);
    ASSERT_FALSE(makeFolders(history));
    for (const std::string& time : c.times) writeFileText(history + "/" + copyNameOf(real, time), time);
    writeFileText(game.dir.file("game.bak"), "newest");
    ASSERT_TRUE(keepCopy(game.fd, "game.bak", real, c.when, state.path()).kept());
    Names expected = {history + "/" + newNameOf(real, c.kept[0])};  // the new copy
    for (std::size_t i = 1; i < c.kept.size(); ++i)
      expected.push_back(history + "/" + copyNameOf(real, c.kept[i]));
    EXPECT_EQ(listCopies(state.path(), real).paths, expected);
  }
}

TEST_F(HistoryOfOneGame, AtMostSeventeenCopiesOfOneSavedGameStay) {
  // Twelve copies on each of the nine days before Christmas Eve, and nine
  // early that morning.
  auto at = [](int day, int hour) {
    char time[32];
    snprintf(time, sizeof time, "202612%02dT%02d0000Z", day, hour);
    return std::string(time);
  };
  for (int day = 15; day < 24; ++day)
    for (int hour = 10; hour < 22; ++hour) writeFileText(history + "/" + copyNameOf(real, at(day, hour)), "old");
  for (int hour = 0; hour < 9; ++hour) writeFileText(history + "/" + copyNameOf(real, at(24, hour)), "old");
  writeFileText(game.dir.file("game.bak"), "newest");
  ASSERT_TRUE(keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path()).kept());
  Names expected = {kAtChristmas};
  for (int hour = 8; hour >= 0; --hour) expected.push_back(at(24, hour));
  for (int day = 23; day >= 17; --day) expected.push_back(at(day, 21));
  for (std::string& time : expected) time = history + "/" + copyNameOf(real, time);
  expected[0] += "-1";
  EXPECT_EQ(listCopies(state.path(), real).paths, expected);
  EXPECT_EQ(expected.size(), kMostCopies);
}

TEST(SaveHistory, CopiesThatCannotBeMadeSayWhy) {
  GameFolder game;
  TempDir state;
  writeFileText(game.dir.file("game.bak"), "old");
  writeFileText(state.file("file"), "in the way");
  symlink("game.bak", game.dir.file("link.bak").c_str());
  const std::string real = game.realPath("game.sav");
  struct Case {
    const char* what;
    std::string realPath;
    const char* backup;
    std::string stateHome;
    std::string cause;
  };
  const Case cases[] = {
      {"no path", "", "game.bak", state.path(), "the saved game's real path cannot be known"},
      {"no state folder", real, "game.bak", "", "neither XDG_STATE_HOME nor HOME is set"},
      {"a file in the way", real, "game.bak", state.file("file"), "Not a directory"},
      {"a link at the backup's name", real, "link.bak", state.path(),
       "the backup is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryCopy copy = keepCopy(game.fd, c.backup, c.realPath, kChristmasMorning, c.stateHome);
    EXPECT_TRUE(copy.failure);
    EXPECT_EQ(std::string(failureReason(copy.failure)), c.cause);
    EXPECT_EQ(copy.failure.subject, "");
  }
  // No backup: the save found nothing to keep.
  HistoryCopy none = keepCopy(game.fd, "none.bak", real, kChristmasMorning, state.path());
  EXPECT_TRUE(none.noBackup);
  for (const std::string& home : {state.file("missing"), state.file("file")}) {
    HistoryListing listed = listCopies(home, real);  // no history yet
    EXPECT_FALSE(listed.failure) << home;
    EXPECT_EQ(listed.paths, Names{});
  }
}

TEST(SaveHistory, ANameOfTheLongestLengthTheFolderTakesGetsItsCopy) {
  GameFolder game;
  TempDir state;
  writeFileText(game.dir.file("game.bak"), "old");
  const long longest = pathconf(state.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 40);
  // The longest name is the real path, a '.', the time, a '-' and nine
  // digits: 27 bytes more, as earlier names kept for ".999999999". One byte more and the name holds the path's hash.
  const std::size_t fits = static_cast<std::size_t>(longest) - 27;
  for (std::size_t length : {fits, fits + 1}) {
    SCOPED_TRACE(length);
    const std::string real = "/" + std::string(length - 1, 'n');
    HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path());
    ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
    const std::string name = (length == fits ? copyNameOf(real, kAtChristmas)
                                             : hashedNameOf(real, real.substr(length - 120), kAtChristmas)) +
                             "-1";
    EXPECT_EQ(readFileText(state.file("tavrin/backups/" + name)), "old");
  }
  EXPECT_EQ(TempDir::listOf(state.file("tavrin/backups")).size(), 2u);
}

TEST(SaveHistory, APathTooLongOrHoldingAPercentIsNamedByItsHashAndTail) {
  EXPECT_EQ(hashText("foobar"), "85944171f73967e8");  // the hash's published value
  const std::string accented = "\xc3\xa9";          // one character in two bytes
  auto accents = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += accented;
    return text;
  };
  struct Case {
    const char* what;
    std::string path;
    std::string tail;
  };
  const Case cases[] = {
      {"a '%'", "/games/50%.sav", "/games/50%.sav"},
      {"300 bytes", "/" + std::string(299, 'n'), std::string(120, 'n')},
      {"the 120th byte from the end within a character", "/" + accents(149) + "s",
       accents(59) + "s"},
      {"a byte that is not UTF-8 there", "/" + std::string(200, 'n') + "\x80" + std::string(119, 'n'),
       "\x80" + std::string(119, 'n')},
      {"a lead byte without the rest before the tail",
       "/" + std::string(199, 'n') + "\xc3" + std::string(120, 'n'), std::string(120, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder game;
    TempDir state;
    const std::string history = state.file("tavrin/backups");
    ASSERT_FALSE(makeFolders(history));
    // Older copies of this path, and one of another path with the same tail.
    const std::string name = hashedNameOf(c.path, c.tail, kAtChristmas) + "-1";
    const std::string others = hashedNameOf(c.path + "x", c.tail, "20261201T080000Z");
    writeFileText(history + "/" + others, "other");
    for (int day = 10; day < 21; ++day)
      writeFileText(history + "/" + hashedNameOf(c.path, c.tail, "202612" + std::to_string(day) + "T080000Z"), "old");
    writeFileText(game.dir.file("game.bak"), "newest");
    HistoryCopy copy = keepCopy(game.fd, "game.bak", c.path, kChristmasMorning, state.path());
    ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
    EXPECT_EQ(readFileText(history + "/" + name), "newest");
    HistoryListing listed = listCopies(state.path(), c.path);
    ASSERT_EQ(listed.paths.size(), kKeptCopies);
    EXPECT_EQ(listed.paths.front(), history + "/" + name);
    EXPECT_EQ(listed.paths.back(), history + "/" + hashedNameOf(c.path, c.tail, "20261212T080000Z"));
    EXPECT_EQ(readFileText(history + "/" + others), "other");
  }
}

TEST(SaveHistory, ACopyListsItsClockAndKeepsItsPlaceInTheOrderOfTheSaves) {
  // Behind only where the clock reads earlier than the newest copy's time.
  GameFolder game;
  TempDir state;
  const std::string real = game.realPath("game.sav");
  struct Step {
    time_t when;
    std::string name;
    bool behind;
  };
  const Step steps[] = {
      {kChristmasMorning, newNameOf(real, kAtChristmas, 1), false},
      {kChristmasMorning - 3600, newNameOf(real, "20261224T091500Z", 2), true},
      {kChristmasMorning - 3600, newNameOf(real, "20261224T091500Z", 3), false},
      {0, newNameOf(real, "19700101T000000Z", 4), true},
      {kChristmasMorning + 1, newNameOf(real, "20261224T101501Z", 5), false},
  };
  Names newestFirst;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    unlink(game.dir.file("game.bak").c_str());
    writeFileText(game.dir.file("game.bak"), step.name);
    HistoryCopy copy = keepCopy(game.fd, "game.bak", real, step.when, state.path());
    ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
    EXPECT_EQ(copy.clockBehind, step.behind);
    EXPECT_EQ(readFileText(state.file("tavrin/backups/" + step.name)), step.name);
    newestFirst.insert(newestFirst.begin(), state.file("tavrin/backups/" + step.name));
  }
  HistoryListing listed = listCopies(state.path(), real);
  EXPECT_EQ(listed.paths, newestFirst);
  EXPECT_EQ(listed.times, (std::vector<time_t>{kChristmasMorning + 1, 0, kChristmasMorning - 3600,
                                                kChristmasMorning - 3600, kChristmasMorning}));
}

TEST_F(HistoryOfOneGame, NoCopyWhereTheNewestCopyHoldsTheFileToKeep) {
  // The newest copy holds "same", its record says so; an older one and a
  // newer one of another path (of the same name) hold what the next file
  // to keep holds.
  const std::string newest = history + "/" + newNameOf(real, "20261201T080000Z", 2);
  const std::string older = history + "/" + newNameOf(real, "20261130T080000Z", 1);
  const std::string others = history + "/" + newNameOf(real, "20261202T080000Z", 3);
  auto plant = [&](const std::string& path, const std::string& text, const std::string& owner) {
    writeFileText(path, text);
    PartyPlace place = fileOnlyPlace(owner, FileIdentity{}, contentHashOf(text));
    place.identity.size = static_cast<off_t>(text.size());
    writeFileText(path + ".party", partyPlaceText(place));
  };
  plant(older, "other", real);
  plant(newest, "same", real);
  plant(others, "other", "/elsewhere/game.sav");
  auto asLoaded = [](const std::string& text) {
    return FileContent{static_cast<int64_t>(text.size()), contentHashOf(text)};
  };
  const Descriptor historyFolder = openHistoryFolderAsItIs(state.path());
  EXPECT_TRUE(newestCopyHolds(historyFolder.fd, real, asLoaded("same")));
  EXPECT_FALSE(newestCopyHolds(historyFolder.fd, real, asLoaded("other")));
  EXPECT_FALSE(newestCopyHolds(historyFolder.fd, real, FileContent{5, contentHashOf("same")}));
  EXPECT_FALSE(newestCopyHolds(historyFolder.fd, real + "x", asLoaded("same")));
  writeFileText(game.dir.file("game.bak"), "same");
  HistoryCopy same = keepCopy(game.fd, "game.bak", real, 0, state.path(), nullptr, asLoaded("same"));
  EXPECT_TRUE(same.kept());
  EXPECT_TRUE(same.sameAsNewest);
  EXPECT_FALSE(same.clockBehind);  // no copy, so no order to keep
  EXPECT_EQ(history + "/" + same.name, newest);  // the copy that holds it already
  EXPECT_EQ(TempDir::listOf(history).size(), 6u);
  // A copy where the file is not known as loaded, or differs.
  writeFileText(game.dir.file("game.bak"), "other");
  for (const std::optional<FileContent>& content : {std::optional<FileContent>{}, std::optional(asLoaded("other"))}) {
    HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path(), nullptr, content);
    ASSERT_TRUE(copy.kept());
    EXPECT_FALSE(copy.sameAsNewest);
    EXPECT_EQ(readFileText(history + "/" + copy.name), "other");
  }
  EXPECT_EQ(listCopies(state.path(), real).paths.size(), 4u);
}

TEST_F(HistoryOfOneGame, PruningNeverTakesTheCopyJustMade) {
  // Ten copies from a clock that ran a week ahead: the new one comes after
  // them, and the oldest goes.
  const std::string ahead = history + "/" + copyNameOf(real, "20261231T000000Z");
  const std::string made = history + "/" + newNameOf(real, kAtChristmas);
  Names expected = {made};
  for (int number = 0; number < 10; ++number) {
    std::string name = number == 0 ? ahead : ahead + "." + std::to_string(number);
    writeFileText(name, "ahead");
    if (number > 0) expected.insert(expected.begin() + 1, name);
  }
  writeFileText(game.dir.file("game.bak"), "newest");
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path());
  ASSERT_TRUE(copy.kept()) << failureReason(copy.failure);
  EXPECT_TRUE(copy.clockBehind);
  EXPECT_EQ(listCopies(state.path(), real).paths, expected);
  EXPECT_EQ(readFileText(made), "newest");
}

// Inode flags set on a folder for one test, and taken off again so that the
// folder can go.
class FolderFlags {
 public:
  FolderFlags(const std::string& path, int flags)
      : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    int wanted = 0;
    set_ = fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &before_) == 0 &&
           (wanted = before_ | flags, ioctl(fd_, FS_IOC_SETFLAGS, &wanted) == 0);
  }
  ~FolderFlags() {
    if (set_) ioctl(fd_, FS_IOC_SETFLAGS, &before_);
    if (fd_ >= 0) close(fd_);
  }
  FolderFlags(const FolderFlags&) = delete;
  FolderFlags& operator=(const FolderFlags&) = delete;
  bool set() const { return set_; }

 private:
  int fd_;
  int before_ = 0;
  bool set_ = false;
};

TEST(SaveHistory, FoldersThatAreNotTheUsersAloneKeepNoCopy) {
  constexpr uid_t kOtherUser = 65534;
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> prepare;  // the state folder, made with tavrin/backups
    bool needsRoot;
    int flags;           // set on tavrin/backups
    const char* folder;  // below the state folder
    const char* cause;
  };
  auto modeOf = [](const char* folder, mode_t mode) {
    return [=](const TempDir& state) { chmod(state.file(folder).c_str(), mode); };
  };
  auto ownerOf = [](const char* folder) {
    return [=](const TempDir& state) { chown(state.file(folder).c_str(), kOtherUser, kOtherUser); };
  };
  auto linkAt = [](const char* folder) {
    return [=](const TempDir& state) {
      std::filesystem::rename(state.file(folder), state.file("elsewhere"));
      symlink(state.file("elsewhere").c_str(), state.file(folder).c_str());
    };
  };
  const Case cases[] = {
      {"a state folder its group may write", modeOf(".", 0770), false, 0, "", kFolderWritableByOthers},
      {"a state folder others may write", modeOf(".", 0703), false, 0, "", kFolderWritableByOthers},
      {"a state folder of another user", ownerOf("."), true, 0, "", kOtherOwnersFolder},
      {"tavrin/ a link", linkAt("tavrin"), false, 0, "/tavrin", kFolderIsALink},
      {"tavrin/ writable by others", modeOf("tavrin", 0702), false, 0, "/tavrin",
       kFolderWritableByOthers},
      {"tavrin/ of another user", ownerOf("tavrin"), true, 0, "/tavrin", kOtherOwnersFolder},
      {"backups/ a link", linkAt("tavrin/backups"), false, 0, "/tavrin/backups", kFolderIsALink},
      {"backups/ of another user", ownerOf("tavrin/backups"), true, 0, "/tavrin/backups",
       kOtherOwnersFolder},
      {"backups/ append-only", [](const TempDir&) {}, true, FS_APPEND_FL, "/tavrin/backups",
       "is append-only or immutable"},
      {"backups/ immutable", [](const TempDir&) {}, true, FS_IMMUTABLE_FL, "/tavrin/backups",
       "is append-only or immutable"},
      {"the first at fault from the top",
       [&](const TempDir& state) {
         linkAt("tavrin")(state);
         chmod(state.path().c_str(), 0770);
       },
       false, 0, "", kFolderWritableByOthers},
  };
  GameFolder game;
  writeFileText(game.dir.file("game.bak"), "old");
  const std::string real = game.realPath("game.sav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;  // owners and flags are root's to set
    TempDir state;
    ASSERT_FALSE(makeFolders(state.file("tavrin/backups")));
    writeFileText(state.file("tavrin/backups/" + saveRecordName(real)), "planted");
    c.prepare(state);
    FolderFlags flags(state.file("tavrin/backups"), c.flags);
    if (c.flags && !flags.set()) continue;  // a file system without inode flags
    const Names before = everythingBelow(state.path());
    HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.path());
    EXPECT_TRUE(copy.failure);
    EXPECT_EQ(std::string(failureReason(copy.failure)), c.cause);
    EXPECT_EQ(copy.failure.subject, state.path() + c.folder);
    HistoryListing listed = listCopies(state.path(), real);
    EXPECT_TRUE(listed.failure);
    EXPECT_EQ(std::string(failureReason(listed.failure)), c.cause);
    EXPECT_EQ(listed.failure.subject, state.path() + c.folder);
    // Nor is a record kept there, or read.
    HistoryCopy record = keepHistoryRecords(state.path(), {{saveRecordName(real), "new"}});
    EXPECT_TRUE(record.failure);
    EXPECT_EQ(std::string(failureReason(record.failure)), c.cause);
    EXPECT_EQ(record.failure.subject, state.path() + c.folder);
    std::string text;
    const Failure unread = readHistoryRecord(state.path(), saveRecordName(real), 100, text);
    EXPECT_EQ(std::string(failureReason(unread)), c.cause);
    EXPECT_EQ(everythingBelow(state.path()), before);
  }
  // The state folder itself may be a link, as tools that keep dot-files make it.
  TempDir state;
  ASSERT_FALSE(makeFolders(state.file("real")));
  symlink(state.file("real").c_str(), state.file("link").c_str());
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, state.file("link"));
  EXPECT_TRUE(copy.kept()) << failureReason(copy.failure);
  EXPECT_EQ(listCopies(state.file("link"), real).paths.size(), 1u);
}

}  // namespace
