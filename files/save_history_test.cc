/*
 * Runs the history of saves on real folders: how copies are named, numbered, linked or written,
 * how old ones are trimmed, and how records lie beside them. Most tests put a game.bak into a
 * GameFolder, call keepCopy with one fixed time and then look at the names, contents, modes or
 * inodes in the history folder. Expected names come from copyNameOf, which builds them apart from
 * the code under test, so a change of the name format shows up here.
 */
#include "files/save_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::ScopedVariable;
using testing_support::TempDir;
using testing_support::writeFileText;
using Names = std::vector<std::string>;

namespace {

// Day 20811 since 1970 plus 36900 seconds: 20811 * 86400 + 36900. The text below spells the same
// instant, so the two change together.
constexpr time_t kChristmasMorning = 1798107300;  // 2026-12-24 10:15:00 UTC
const std::string kAtChristmas = "20261224T101500Z";

// A folder holding a backup, opened as the save holds the saved game's.
struct GameFolder {
  // Declared before the descriptor and so destroyed after it: the folder is closed by the time its
  // TempDir goes.
  TempDir dir;
  int fd = -1;
  // O_PATH gives a handle that cannot be read from but serves as the base of the calls that take a
  // folder and a name.
  GameFolder() { fd = open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }
  ~GameFolder() { close(fd); }
  std::string realPath(const std::string& name) const {
    // Copy names hold the path with its links resolved, and the temporary folder's own path may
    // run through one. Only the folder is resolved, so the file need not exist.
    return std::filesystem::canonical(dir.path()).string() + "/" + name;
  }
};

// The name a copy of `path` gets at `time`: '/' as '%'.
std::string copyNameOf(std::string path, const std::string& time) {
  // Changes its own copy of the path: /a/game.sav at T gives %a%game.sav.T.
  for (char& c : path)
    if (c == '/') c = '%';
  return path + "." + time;
}

// Equal numbers mean one file under two names, provided both are on the same file system. A failed
// stat gives 0.
ino_t inodeOf(const std::string& path) {
  struct stat info = {};
  stat(path.c_str(), &info);
  return info.st_ino;
}

TEST(SaveHistory, TheHistoryFolderIsInTheStateFolder) {
  ScopedVariable state("XDG_STATE_HOME");
  ScopedVariable home("HOME");
  setenv("XDG_STATE_HOME", "/state", 1);
  EXPECT_EQ(historyFolderPath(), "/state/tavrin/backups");
  unsetenv("XDG_STATE_HOME");
  unsetenv("HOME");
  // No state folder gives an empty path, not a bare "/backups".
  EXPECT_EQ(historyFolderPath(), "");
}

TEST(SaveHistory, TimesAreInUtc) {
  ScopedVariable zone("TZ");
  // This zone is 14 hours ahead: 10:15 UTC is already 00:15 on the 25th there, so local time would
  // get even the date wrong.
  setenv("TZ", "Pacific/Kiritimati", 1);
  EXPECT_EQ(copyTimeText(kChristmasMorning), kAtChristmas);
  EXPECT_EQ(copyTimeText(0), "19700101T000000Z");
}

TEST(SaveHistory, TheRealPathIsWhereTheFolderIsNow) {
  GameFolder game;
  mkdir(game.dir.file("inner").c_str(), 0700);
  symlink("inner", game.dir.file("link").c_str());
  // The open follows the link, so the descriptor stands for inner itself and the path told must
  // not mention link.
  int folder = open(game.dir.file("link").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string path;
  ASSERT_TRUE(realPathOf(folder, "game.sav", path));
  EXPECT_EQ(path, game.realPath("inner/game.sav"));
  // The descriptor stays with the folder through the rename, where a path remembered from the open
  // would be stale.
  rename(game.dir.file("inner").c_str(), game.dir.file("moved").c_str());
  ASSERT_TRUE(realPathOf(folder, "game.sav", path));
  EXPECT_EQ(path, game.realPath("moved/game.sav"));
  rmdir(game.dir.file("moved").c_str());
  EXPECT_FALSE(realPathOf(folder, "game.sav", path));  // removed: no path leads there
  close(folder);
  // The root's path already ends in '/', so a second one must not be added before the name.
  int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_TRUE(realPathOf(root, "game.sav", path));
  EXPECT_EQ(path, "/game.sav");
  close(root);
}

TEST(SaveHistory, ACopyIsALinkOfTheBackupUnderAFreeName) {
  GameFolder game;
  TempDir state;
  // Neither folder exists yet, so keepCopy has to make both.
  const std::string history = state.file("tavrin/backups");
  writeFileText(game.dir.file("game.bak"), "first");
  const std::string real = game.realPath("game.sav");
  const std::string name = copyNameOf(real, kAtChristmas);
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, history);
  ASSERT_EQ(copy.outcome, HistoryOutcome::kKept) << copy.cause;
  EXPECT_EQ(TempDir::listOf(history), (Names{name}));
  // One inode under both names shows that the backup was linked, not copied.
  EXPECT_EQ(inodeOf(history + "/" + name), inodeOf(game.dir.file("game.bak")));
  // The folders made on the way are private.
  struct stat info = {};
  for (const char* folder : {"tavrin", "tavrin/backups"}) {
    stat(state.file(folder).c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }
  // More copies within the same second are numbered past every copy of that
  // second, and take a name only where it is free: here a folder holds one.
  writeFileText(history + "/" + name + ".2", "another run's");
  // Only regular files count towards the next number. The .2 file makes it start at 3, the link
  // finds .3 taken by this folder, and the copy becomes .4.
  mkdir((history + "/" + name + ".3").c_str(), 0700);
  auto keepAgain = [&](const char* contents) {
    // The last copy is a link to the old backup, so bytes written into that file would change the
    // copy as well. A new file must take the name instead.
    unlink(game.dir.file("game.bak").c_str());
    writeFileText(game.dir.file("game.bak"), contents);
    ASSERT_EQ(keepCopy(game.fd, "game.bak", real, kChristmasMorning, history).outcome,
              HistoryOutcome::kKept);
  };
  keepAgain("second");
  keepAgain("third");
  EXPECT_EQ(TempDir::listOf(history),
            (Names{name, name + ".2", name + ".3", name + ".4", name + ".5"}));
  EXPECT_EQ(readFileText(history + "/" + name), "first");
  EXPECT_EQ(readFileText(history + "/" + name + ".4"), "second");
  EXPECT_EQ(readFileText(history + "/" + name + ".5"), "third");
  // The oldest of the second gone, the next copy still comes last.
  unlink((history + "/" + name).c_str());
  // The bare name is free again, but .5 is the highest number left, so this copy becomes .6 and
  // still sorts as the newest.
  keepAgain("fourth");
  std::vector<std::string> listed;
  ASSERT_TRUE(listCopies(history, real, listed));
  // The folder at .3 is missing from the list because it is not a regular file.
  EXPECT_EQ(listed, (Names{history + "/" + name + ".6", history + "/" + name + ".5",
                           history + "/" + name + ".4", history + "/" + name + ".2"}));
  EXPECT_EQ(readFileText(history + "/" + name + ".6"), "fourth");
}

// A folder on the memory file system, apart from the temporary folder.
class MemoryFolder {
 public:
  MemoryFolder() {
    char pattern[] = "/dev/shm/tavrin-test-XXXXXX";
    // mkdtemp writes the final name into pattern. When it fails path_ stays empty, and the test
    // below is skipped.
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~MemoryFolder() {
    // With an error code to fill, remove_all reports a failed removal there and does not throw out
    // of the destructor.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SaveHistory, OnAnotherFileSystemTheCopyIsWrittenAndSynced) {
  GameFolder game;
  MemoryFolder state;
  struct stat gameInfo = {}, stateInfo = {};
  // A link cannot cross file systems, and that failure is what sends keepCopy to writing a copy.
  // On a single device the backup would just be linked and this path would go untested.
  if (state.path().empty() || stat(game.dir.path().c_str(), &gameInfo) != 0 ||
      stat(state.path().c_str(), &stateInfo) != 0 || gameInfo.st_dev == stateInfo.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string history = state.path() + "/backups";
  // 3 << 20 is three blocks of 1 MiB. With "end" after them the copy needs at least four calls,
  // and a lost tail would show.
  const std::string contents(3 << 20, 'x');  // more than one block of the copy
  writeFileText(game.dir.file("game.bak"), contents + "end");
  // Set by hand, so that the copy's mode can be compared with a known one.
  chmod(game.dir.file("game.bak").c_str(), 0640);
  const std::string real = game.realPath("game.sav");
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, history);
  ASSERT_EQ(copy.outcome, HistoryOutcome::kKept) << copy.cause;
  const std::string name = copyNameOf(real, kAtChristmas);
  EXPECT_EQ(TempDir::listOf(history), (Names{name}));  // no temporary file left
  EXPECT_EQ(readFileText(history + "/" + name), contents + "end");
  struct stat info = {};
  stat((history + "/" + name).c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SaveHistory, TheNewestTenOfEachSavedGameStay) {
  GameFolder game;
  TempDir state;
  const std::string history = state.file("backups");
  const std::string real = game.realPath("game.sav");
  mkdir(history.c_str(), 0700);
  // Twelve older copies, of which two within one second; a copy of another
  // saved game whose name begins like this one's, and one whose name holds
  // a time; and files that only look like copies.
  Names older;
  // Days 10 to 20 give eleven names, oldest first. The .1 added to the last of them makes twelve
  // and is the newest of these.
  for (int day = 10; day < 21; ++day) older.push_back(copyNameOf(real, "202612" + std::to_string(day) + "T080000Z"));
  older.push_back(older.back() + ".1");
  for (const std::string& name : older) {
    writeFileText(history + "/" + name, name);
    writeFileText(history + "/" + copyRecordName(name), "record of " + name);
  }
  // Each fails parseCopyName in its own way: no '.' straight after game.sav, 17 characters where a
  // number may take 10 with its '.', a leading zero, a letter for a digit, and a time of 15
  // characters instead of 16.
  const Names others = {copyNameOf(real + "x", "20261201T080000Z"),
                        copyNameOf(real + ".20261201T080000Z", "20261201T080000Z"),
                        copyNameOf(real, "20261201T080000Z") + ".01",
                        copyNameOf(real, "20261201T080000Z") + ".x",
                        copyNameOf(real, "2026120T080000Z")};
  for (const std::string& name : others) writeFileText(history + "/" + name, name);
  writeFileText(game.dir.file("game.bak"), "newest");
  // This makes thirteen copies, so the three oldest, of days 10 to 12, go.
  ASSERT_EQ(keepCopy(game.fd, "game.bak", real, kChristmasMorning, history).outcome,
              HistoryOutcome::kKept);
  std::vector<std::string> listed;
  ASSERT_TRUE(listCopies(history, real, listed));
  Names expected = {history + "/" + copyNameOf(real, kAtChristmas)};
  // Walked backwards for newest first: the new copy and the nine newest older ones make ten.
  for (auto name = older.rbegin(); expected.size() < kKeptCopies; ++name)
    expected.push_back(history + "/" + *name);
  EXPECT_EQ(listed, expected);
  for (const std::string& name : others) EXPECT_EQ(readFileText(history + "/" + name), name);
  // A copy's record goes with it, and stays while the copy does.
  for (std::size_t i = 0; i < older.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(history + "/" + copyRecordName(older[i])),
              i + kKeptCopies > older.size())
        << older[i];
  // Ten copies, nine records and the five others make 24. The new copy has no record, as keepCopy
  // writes none.
  EXPECT_EQ(TempDir::listOf(history).size(), kKeptCopies + (kKeptCopies - 1) + others.size());
}

TEST(SaveHistory, RecordsLieBesideTheCopiesAndAreNoCopies) {
  GameFolder game;
  TempDir state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = game.realPath("game.sav");
  const std::string name = copyNameOf(real, kAtChristmas);
  EXPECT_EQ(saveRecordName(real), copyNameOf(real, "last-save"));
  EXPECT_EQ(copyRecordName(name), name + ".party");
  // With '/' turned into '%', /a%b and /a/b would share one name, so a path with its own '%' gets
  // none.
  EXPECT_EQ(saveRecordName("/games/50%/game.sav"), "");
  EXPECT_EQ(saveRecordName(""), "");
  // Written whole into the folder, made as far as missing, private.
  std::string cause;
  ASSERT_TRUE(keepHistoryRecord(history, saveRecordName(real), "first", cause)) << cause;
  // The second write replaces the first under the same name.
  ASSERT_TRUE(keepHistoryRecord(history, saveRecordName(real), "second", cause)) << cause;
  writeFileText(game.dir.file("game.bak"), "the file as it was");
  HistoryCopy copy = keepCopy(game.fd, "game.bak", real, kChristmasMorning, history);
  ASSERT_EQ(copy.outcome, HistoryOutcome::kKept);
  EXPECT_EQ(copy.name, name);
  ASSERT_TRUE(keepHistoryRecord(history, copyRecordName(copy.name), "of the copy", cause));
  EXPECT_EQ(TempDir::listOf(history), (Names{name, name + ".party", saveRecordName(real)}));
  struct stat info = {};
  for (const std::string& record : {saveRecordName(real), name + ".party"}) {
    stat((history + "/" + record).c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << record;
  }
  stat(state.file("tavrin").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  std::string text;
  // "second" is 6 bytes long and the limit is inclusive: 6 reads it and 5 refuses it.
  ASSERT_TRUE(readHistoryRecord(history, saveRecordName(real), 6, text));
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(readHistoryRecord(history, saveRecordName(real), 5, text));  // too large
  EXPECT_FALSE(readHistoryRecord(history, saveRecordName(real + "x"), 100, text));
  EXPECT_FALSE(readHistoryRecord("", saveRecordName(real), 100, text));
  std::vector<std::string> listed;
  ASSERT_TRUE(listCopies(history, real, listed));
  // Neither record parses as a copy: "last-save" is too short for a time, and ".party" after the
  // time is not a number.
  EXPECT_EQ(listed, (Names{history + "/" + name}));
  // A file in the way of the history folder fails with the system's reason.
  writeFileText(state.file("file"), "x");
  EXPECT_FALSE(keepHistoryRecord(state.file("file/backups"), "r", "x", cause));
  EXPECT_EQ(cause, "Not a directory");
}

TEST(SaveHistory, CopiesThatCannotBeMadeSayWhy) {
  GameFolder game;
  TempDir state;
  writeFileText(game.dir.file("game.bak"), "old");
  writeFileText(state.file("file"), "in the way");
  // Points at a good backup, so only a check of the link itself can refuse it.
  symlink("game.bak", game.dir.file("link.bak").c_str());
  const std::string real = game.realPath("game.sav");
  struct Case {
    const char* what;
    std::string realPath;
    const char* backup;
    std::string history;
    std::string cause;
  };
  // The long name is past a limit of 255 even without its folder: 240 letters, a '.' and 16
  // characters of time make 257.
  const Case cases[] = {
      {"a '%' in the path", game.realPath("50%.sav"), "game.bak", state.file("backups"),
       "the saved game's real path holds a '%'"},
      {"no path", "", "game.bak", state.file("backups"),
       "the saved game's real path cannot be known"},
      {"no state folder", real, "game.bak", "", "neither XDG_STATE_HOME nor HOME is set"},
      {"a name too long", game.realPath(std::string(240, 'n')), "game.bak", state.file("backups"),
       "File name too long"},
      {"a file in the way", real, "game.bak", state.file("file/backups"), "Not a directory"},
      {"a link at the backup's name", real, "link.bak", state.file("backups"),
       "the backup is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HistoryCopy copy = keepCopy(game.fd, c.backup, c.realPath, kChristmasMorning, c.history);
    EXPECT_EQ(copy.outcome, HistoryOutcome::kFailed);
    EXPECT_EQ(copy.cause, c.cause);
  }
  // No backup: the save found nothing to keep.
  HistoryCopy none = keepCopy(game.fd, "none.bak", real, kChristmasMorning, state.file("backups"));
  // A backup that is absent has an outcome of its own, apart from the failures above.
  EXPECT_EQ(none.outcome, HistoryOutcome::kNoBackup);
  // The stale entry shows that the list is emptied even where there is no folder to read.
  std::vector<std::string> listed{"stale"};
  EXPECT_TRUE(listCopies(state.file("missing"), real, listed));  // no history yet
  EXPECT_EQ(listed, Names{});
}

}  // namespace
