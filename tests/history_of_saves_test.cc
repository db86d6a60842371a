// The history of saves, end to end with the real tavrin: each save keeps
// the file as it was in the history folder, the newest ten of them stay, a
// copy that cannot be made leaves the save standing, and --backups lists
// the copies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::everythingBelow;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

constexpr int64_t kPartyBit = 8 * 500 + 6;

using end_to_end::contentsOf;
using end_to_end::edit;
using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{2048, kPartyBit, 9};

// A run whose state folder is `state`, with the preloaded faults `faults`
// where there are any.
RunOptions inState(const std::string& state, bool unprivileged = false,
                   const std::vector<std::string>& faults = {}) {
  RunOptions options;
  if (!faults.empty()) options = testing_support::preloading(TAVRIN_SAVE_FAULTS, faults);
  options.environment.push_back("XDG_STATE_HOME=" + state);
  options.unprivileged = unprivileged;
  return options;
}

std::string utcNow() {
  char text[32];
  time_t now = std::time(nullptr);
  struct tm parts;
  strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", gmtime_r(&now, &parts));
  return text;
}

// Whether `name` is a record of where the party is, rather than a copy:
// the one of the last save of the saved game whose copies begin with
// `stem` or of another file (its backup), or one of a copy.
bool isPlaceRecord(const std::string& name, const std::string& stem) {
  const std::string copyRecord = ".party";
  return name == stem + ".last-save" || name.ends_with(".last-save") ||
         (name.size() > copyRecord.size() &&
          name.compare(name.size() - copyRecord.size(), copyRecord.size(), copyRecord) == 0);
}

// The copies of the saved game at `realPath` in `history`, newest first,
// after checking that every other name there is such a copy made between
// `earliest` and `latest`: the real path with '/' as '%', '.', the time,
// '-' and its place in the order of the saves (or, named by an earlier
// version, a number for a second copy within one second); or a record of
// where the party is, which belongs to the saved game or to one of its
// copies.
Names copiesIn(const std::string& history, const std::string& realPath,
               const std::string& earliest, const std::string& latest) {
  std::string stem = std::regex_replace(realPath, std::regex("/"), "%");
  std::regex copyName("([0-9]{8}T[0-9]{6}Z)(\\.([1-9][0-9]*)|-([1-9][0-9]{0,8}))?");
  std::vector<std::pair<std::tuple<int, std::string, int>, std::string>> found;
  const Names names = TempDir::listOf(history);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (isPlaceRecord(name, stem)) {
      std::string copy = name.substr(0, name.size() - std::string(".party").size());
      EXPECT_TRUE(name.ends_with(".last-save") || std::count(names.begin(), names.end(), copy) == 1);
      continue;
    }
    std::smatch parts;
    std::string rest = name.substr(0, stem.size() + 1) == stem + "." ? name.substr(stem.size() + 1) : "";
    EXPECT_TRUE(std::regex_match(rest, parts, copyName));
    EXPECT_LE(earliest, parts.str(1));
    EXPECT_GE(latest, parts.str(1));
    int number = parts[3].matched ? std::stoi(parts.str(3)) : 0;
    int place = parts[4].matched ? std::stoi(parts.str(4)) : 0;
    found.push_back({{place, parts.str(1), number}, history + "/" + name});
  }
  std::sort(found.rbegin(), found.rend());
  Names paths;
  for (const auto& copy : found) paths.push_back(copy.second);
  return paths;
}

// The line --backups gives for copy `number`, made at `time` (as shown),
// of `size` bytes, at `path`.
std::string listingLine(int number, const std::string& time, std::size_t size, const std::string& path) {
  char start[128];
  snprintf(start, sizeof start, "%3d  %s  %10zu bytes  ", number, time.c_str(), size);
  return start + path + "\n";
}

// The names of `names` that are copies, not the records beside them.
Names copiesOnly(const Names& names) {
  Names copies;
  for (const std::string& name : names)
    if (!std::regex_search(name, std::regex("(\\.party|\\.last-save)$"))) copies.push_back(name);
  return copies;
}

// The paths that a --backups listing `listing` names, in its order.
Names pathsListed(const std::string& listing) {
  Names paths;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("     ", 0) != 0) paths.push_back(line.substr(line.find(" bytes  ") + 8));
  return paths;
}

TEST(History, EachSaveKeepsTheFileAsItWasAndBackupsListsThem) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  symlink("game.sav", dir.file("link.sav").c_str());
  const std::string before = utcNow();
  for (int32_t health : {1, 2}) {
    RunResult run = runTavrin(dir.path(), {"link.sav", "ELSKAR"}, edit(health), inState(state.path()));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  Names copies = copiesIn(history, real, before, utcNow());
  EXPECT_EQ(contentsOf(copies), (std::vector<Bytes>{gameWithHealth(kGame, 1), gameWithHealth(kGame, 41)}));
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 2));
  EXPECT_EQ(TempDir::listOf(dir.path()), (Names{"game.bak", "game.sav", "link.sav"}));
  for (const std::string& folder : {state.file("tavrin"), history}) {
    struct stat info = {};
    stat(folder.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
  }
  // Listed newest first, under either name of the saved game, with no banner.
  for (const char* name : {"game.sav", "link.sav"}) {
    RunResult run = runTavrin(dir.path(), {"--backups", name}, "", inState(state.path()));
    EXPECT_EQ(pathsListed(run.out), copies) << name;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

// A large saved game is copied for the history while it is saved; the
// history holds the file as it was all the same, with nothing else beside
// the copies and their records, also where the save rewrites the file in
// place.
TEST(History, ALargeSavedGameKeepsTheFileAsItWas) {
  constexpr fixtures::SampleGame kLarge{(std::size_t{9} << 20) + 5, 8 * (int64_t{5} << 20) + 3, 9};
  for (bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "a second name: rewritten in place" : "saved by rename");
    TempDir dir, state;
    const std::string history = state.file("tavrin/backups");
    const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kLarge, 41));
    if (secondName) link(dir.file("game.sav").c_str(), dir.file("other.sav").c_str());
    const std::string before = utcNow();
    // The first save makes the history folder, the second finds it there.
    for (int32_t health : {1, 2}) {
      RunResult run =
          runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), inState(state.path()));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
    }
    // Every name in the history is a copy or a record: no temporary file.
    Names copies = copiesIn(history, real, before, utcNow());
    EXPECT_EQ(contentsOf(copies),
              (std::vector<Bytes>{gameWithHealth(kLarge, 1), gameWithHealth(kLarge, 41)}));
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kLarge, 2));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kLarge, 1));
    EXPECT_EQ(TempDir::listOf(dir.path()),
              secondName ? (Names{"game.bak", "game.sav", "other.sav"}) : (Names{"game.bak", "game.sav"}));
  }
}

TEST(History, BackupsNumbersEachCopyWithItsLocalTimeAndSize) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  const std::string game = "odd\x01name.sav";  // a control byte, as it is through a pipe
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/" + game;
  const std::string stem = history + "/" + std::regex_replace(real, std::regex("/"), "%");
  constexpr time_t kEvening = 1798135200;  // 2026-12-24 18:00:00 UTC
  writeFileBytes(dir.file(game), gameWithHealth(kGame, 41));
  for (int32_t health : {1, 2}) {
    RunResult run = runTavrin(dir.path(), {game, "ELSKAR"}, edit(health),
                              inState(state.path(), false, {"TAVRIN_CLOCK=" + std::to_string(kEvening)}));
    ASSERT_EQ(run.err, "");
  }
  // A copy grown since, to show its own size, and without the record that
  // names its party.
  std::vector<uint8_t> grown = gameWithHealth(kGame, 41);
  grown.resize(grown.size() + 1000);
  writeFileBytes(stem + ".20261224T180000Z-1", grown);
  ASSERT_EQ(unlink((stem + ".20261224T180000Z-1.party").c_str()), 0);
  const std::string listing =
      listingLine(1, "2026-12-24 23:30:00 +0530", gameWithHealth(kGame, 1).size(),
                  stem + ".20261224T180000Z-2") +
      "     ELSKAR, BRYNNA, TOVIK, MAELIS\n" +
      listingLine(2, "2026-12-24 23:30:00 +0530", grown.size(), stem + ".20261224T180000Z-1");
  RunOptions inIndia = inState(state.path());
  inIndia.environment.push_back("TZ=Asia/Kolkata");
  RunResult run = runTavrin(dir.path(), {"--backups", game}, "", inIndia);
  EXPECT_EQ(run.out, listing);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The saved game gone, its copies are still listed while its folder is there.
  unlink(dir.file(game).c_str());
  run = runTavrin(dir.path(), {"--backups", game}, "", inIndia);
  EXPECT_EQ(run.out, listing);
  EXPECT_EQ(run.status, 0);
}

TEST(History, BackupsWithANameSaysWhatPuttingEachCopyBackWouldChange) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
  const std::string stem = history + "/" + std::regex_replace(real, std::regex("/"), "%") +
                           ".20261224T180000Z";
  constexpr time_t kEvening = 1798135200;  // 2026-12-24 18:00:00 UTC
  RunOptions inUtc = inState(state.path(), false, {"TAVRIN_CLOCK=" + std::to_string(kEvening)});
  inUtc.environment.push_back("TZ=UTC");
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  for (int32_t health : {1, 2, 3, 3})
    ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), inUtc).err, "");
  // The copies, oldest first, hold health 41, 1, 2 and 3. The oldest has
  // grown, the next has a byte outside the party changed, and the one
  // after holds no party.
  const Names copies = {stem + "-1", stem + "-2", stem + "-3", stem + "-4"};
  Bytes grown = gameWithHealth(kGame, 41);
  grown.resize(grown.size() + 10);
  writeFileBytes(copies[0], grown);
  Bytes outside = gameWithHealth(kGame, 1);
  outside[0] ^= 0xFF;
  writeFileBytes(copies[1], outside);
  const std::size_t size = outside.size();
  writeFileBytes(copies[2], Bytes(size, 0));
  const std::string time = "2026-12-24 18:00:00 +0000";
  const std::string names = "     ELSKAR, BRYNNA, TOVIK, MAELIS\n";
  RunResult run = runTavrin(dir.path(), {"--backups", "game.sav", "Elskar"}, "", inUtc);
  EXPECT_EQ(run.out, listingLine(1, time, size, copies[3]) + names + "     No changes\n" +
                         listingLine(2, time, size, copies[2]) + names +
                         "     party not found by 'Elskar'\n" +
                         listingLine(3, time, size, copies[1]) + names + "     slot 0: A 3 -> 1\n" +
                         "     outside the party: 8 bits differ\n" +
                         listingLine(4, time, size + 10, copies[0]) + names +
                         "     slot 0: A 3 -> 41\n" +
                         "     outside the party: the files differ in size or in the party's place\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // A saved game whose party cannot be found is refused as an editing run
  // refuses it, before any copy is listed.
  run = runTavrin(dir.path(), {"--backups", "game.sav", "NOBODY"}, "", inUtc);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERROR: couldn't find the char name you specified\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 3));
  EXPECT_EQ(copiesOnly(TempDir::listOf(history)).size(), 4u);
}

TEST(History, RestorePutsACopyBackAndRestoringAgainUndoesIt) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
  constexpr time_t kEvening = 1798135200;  // 2026-12-24 18:00:00 UTC
  RunOptions inUtc = inState(state.path(), false, {"TAVRIN_CLOCK=" + std::to_string(kEvening)});
  inUtc.environment.push_back("TZ=UTC");
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  for (int32_t health : {1, 2})
    ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), inUtc).err, "");
  const std::string restored = "Restored 'game.sav' from the copy of 2026-12-24 18:00:00 +0000\n";
  auto expectFiles = [&](int32_t game, int32_t backup, const std::vector<int32_t>& copies) {
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, game));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, backup));
    std::vector<Bytes> expected;
    for (int32_t health : copies) expected.push_back(gameWithHealth(kGame, health));
    EXPECT_EQ(contentsOf(copiesIn(history, real, "20261224T180000Z", "20261224T180000Z")),
              expected);
  };
  // Refused: no number, 0, one past the list, not a number; and --dry-run.
  struct Refusal {
    Names args;
    std::string err;
  };
  const Refusal refusals[] = {
      {{"game.sav"}, "no copy is named; --backups lists 2"},
      {{"game.sav", "0"}, "there is no copy 0; --backups lists 2"},
      {{"game.sav", "3"}, "there is no copy 3; --backups lists 2"},
      {{"game.sav", "two", "--dry-run"}, "there is no copy two; --backups lists 2"},
      {{"game.sav", "99999999999999999999"}, "there is no copy 99999999999999999999; --backups lists 2"},
      {{"game.sav", "+1"}, "there is no copy +1; --backups lists 2"},
      {{"game.sav", "-1"}, "there is no copy -1; --backups lists 2"},
  };
  for (const Refusal& refusal : refusals) {
    Names args = {"--restore"};
    args.insert(args.end(), refusal.args.begin(), refusal.args.end());
    RunResult run = runTavrin(dir.path(), args, "", inUtc);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ERROR: cannot restore 'game.sav': " + refusal.err + "\n");
    EXPECT_EQ(run.status, 10);
  }
  // A dry run says what it would do, in local time, and writes nothing.
  const std::pair<std::string, std::string> zones[] = {{"UTC", "2026-12-24 18:00:00 +0000"},
                                                       {"EST5", "2026-12-24 13:00:00 -0500"}};
  for (const auto& [zone, time] : zones) {
    RunOptions inZone = inUtc;
    inZone.environment.back() = "TZ=" + zone;
    RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "2", "--dry-run"}, "", inZone);
    EXPECT_EQ(run.out, "Would restore 'game.sav' from the copy of " + time + "\n");
    EXPECT_EQ(run.err, "NOTE: dry run; nothing was written\n");
    EXPECT_EQ(run.status, 0);
    expectFiles(2, 1, {1, 41});
  }
  // Copy 2 (health 41) back: the file it replaced is the backup and copy 1.
  RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "2"}, "", inUtc);
  EXPECT_EQ(run.out, restored);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  expectFiles(41, 2, {2, 1, 41});
  // Restoring copy 1 undoes it.
  run = runTavrin(dir.path(), {"--restore", "game.sav", "1"}, "", inUtc);
  EXPECT_EQ(run.out, restored);
  EXPECT_EQ(run.status, 0);
  expectFiles(2, 41, {41, 2, 1, 41});
  // A saved game that is gone is written again, with no backup and no copy.
  unlink(dir.file("game.sav").c_str());
  unlink(dir.file("game.bak").c_str());
  run = runTavrin(dir.path(), {"--restore", "game.sav", "3"}, "", inUtc);
  EXPECT_EQ(run.out, restored);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(TempDir::listOf(dir.path()), Names{"game.sav"});
  EXPECT_EQ(copiesOnly(TempDir::listOf(history)).size(), 4u);
}

// Whether a run has found a lock held that it wants: the fault library
// makes the file `mark` then.
bool lockWaitedFor(const std::string& mark) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (access(mark.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(History, RestoreRefusesAGameChangedSinceTheRunBegan) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1), inState(state.path())).err, "");
  // The test holds the saved game's lock while the restore waits for it,
  // and meanwhile the game changes the file.
  int game = open(dir.file("game.sav").c_str(), O_WRONLY | O_CLOEXEC);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  ASSERT_EQ(fcntl(game, F_OFD_SETLK, &whole), 0);
  const std::string mark = state.file("waiting");
  testing_support::LiveTavrin restore(dir.path(), {"--restore", "game.sav", "1"},
                                      inState(state.path(), false, {"TAVRIN_LOCK_WAIT_MARK=" + mark}));
  ASSERT_TRUE(lockWaitedFor(mark));
  const Bytes changed = gameWithHealth(kGame, 7);
  ASSERT_EQ(pwrite(game, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
  close(game);
  RunResult run = restore.finish();
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "ERROR: cannot restore 'game.sav': saved game file 'game.sav' has changed "
                     "since the restore began\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), changed);
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 41));
  EXPECT_EQ(copiesOnly(TempDir::listOf(state.file("tavrin/backups"))).size(), 1u);
}

// A restore that cannot read its copy, or whose save fails, says why after
// its own words and changes nothing. The runs are an ordinary user's, to
// whom a mode of 0 means what it says.
TEST(History, RestoreSaysWhyItsCopyOrItsSaveFailedAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> faults;
    std::function<void(const TempDir& dir, const std::string& copy)> prepare;
    std::function<std::string(const std::string& copy)> cause;
  };
  const Case cases[] = {
      // The first rename puts the file it replaces in the history; that
      // copy goes again with the save that failed.
      {"a rename of the save that fails", {"TAVRIN_FAIL_RENAME=2"}, nullptr,
       [](const std::string&) {
         return "could not write output file 'game.sav': backup 'game.bak': Input/output error";
       }},
      {"a saved game the user may not write", {},
       [](const TempDir& dir, const std::string&) { chmod(dir.file("game.sav").c_str(), 0444); },
       [](const std::string&) { return "could not open output file 'game.sav': Permission denied"; }},
      {"a copy the user may not read", {},
       [](const TempDir&, const std::string& copy) { chmod(copy.c_str(), 0); },
       [](const std::string& copy) {
         return "could not read the copy '" + copy + "': Permission denied";
       }},
  };
  const bool asRoot = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, state;
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
    if (asRoot) {
      for (const std::string& path : {dir.path(), state.path(), dir.file("game.sav")}) {
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
      }
    }
    for (int32_t health : {1, 2})
      ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health),
                          inState(state.path(), asRoot)).err, "");
    const std::string history = state.file("tavrin/backups");
    const Names copies = copiesOnly(TempDir::listOf(history));
    ASSERT_EQ(copies.size(), 2u);
    const std::string copy = history + "/" + copies[0];  // the older, with health 41
    if (c.prepare) c.prepare(dir, copy);
    RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "2"}, "",
                              inState(state.path(), asRoot, c.faults));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ERROR: cannot restore 'game.sav': " + c.cause(copy) + "\n");
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 2));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 1));
    EXPECT_EQ(TempDir::listOf(dir.path()), (Names{"game.bak", "game.sav"}));
    EXPECT_EQ(copiesOnly(TempDir::listOf(history)), copies);
  }
}

// Where the party is goes with the file restored: a copy of a game whose
// leader was swapped opens where its party begins by the old leader's
// name, and so does the file the restore replaced, once restored in turn;
// the copy from before the swap opens with its own leader, unsaid.
TEST(History, RestoreTakesWhereThePartyIsWithTheFile) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  // The leader swapped, then an edit by the new leader's name.
  const Names edits[] = {
      {"elskar", "SWAP 1\nQUIT\n",
       "NOTE: the party now begins with 'BRYNNA'; open it by that name next time\n"},
      {"brynna", edit(5), ""}};
  for (const Names& run : edits)
    ASSERT_EQ(runTavrin(dir.path(), {"game.sav", run[0]}, run[1], inState(state.path())).err,
              run[2]);
  const std::string note =
      "NOTE: 'elskar' is in slot 1 of the party saved last in 'game.sav'; the party is opened "
      "where it begins, with 'BRYNNA'\n";
  // Each restore in turn, and the note and leader a run by the old name then meets.
  const std::tuple<const char*, std::string, const char*> restores[] = {
      {"1", note, "BRYNNA"},  // the game after the swap, before health 5
      {"1", note, "BRYNNA"},  // the game with health 5 that the first restore replaced
      {"4", "", "ELSKAR"},    // the game as it was before the swap
  };
  for (const auto& [number, err, leader] : restores) {
    SCOPED_TRACE(number);
    RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", number}, "", inState(state.path()));
    ASSERT_EQ(run.err, "");
    ASSERT_EQ(run.status, 0);
    RunResult json = runTavrin(dir.path(), {"--json", "game.sav", "elskar"}, "", inState(state.path()));
    EXPECT_EQ(json.err, err);
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(nlohmann::json::parse(json.out, nullptr, false)["members"][0]["first_name"], leader);
  }
}

TEST(History, TheEleventhSaveRemovesTheOldestCopy) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 100));
  const std::string before = utcNow();
  for (int32_t health = 1; health <= 11; ++health) {
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), inState(state.path()));
    ASSERT_EQ(run.err, "") << health;
  }
  std::vector<Bytes> expected;  // the files before saves 11 down to 2; 100 is gone
  for (int32_t health = 10; health >= 1; --health)
    expected.push_back(gameWithHealth(kGame, health));
  Names copies = copiesIn(history, real, before, utcNow());
  EXPECT_EQ(contentsOf(copies), expected);
  // Each copy's record goes with it: the ten kept, the saved game's own and
  // its backup's.
  EXPECT_EQ(TempDir::listOf(history).size(), 2 * copies.size() + 2);
}

TEST(History, ASaveThatFoundNoFileKeepsNoOldBackup) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  writeFileBytes(dir.file("game.bak"), gameWithHealth(kGame, 7));  // from an earlier run
  testing_support::LiveTavrin tavrin(dir.path(), {"game.sav", "ELSKAR"}, inState(state.path()));
  ASSERT_TRUE(tavrin.waitFor(std::string(kPromptText)));
  unlink(dir.file("game.sav").c_str());
  tavrin.type("A=1\nQUIT\nQUIT\n");
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.err,
            "WARNING: saved game file 'game.sav' has changed since it was loaded; QUIT again to "
            "write over it, or ABORT\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 7));
  // No copy: only where the save left the party.
  const std::string stem = std::regex_replace(std::filesystem::canonical(dir.path()).string(),
                                              std::regex("/"), "%");
  EXPECT_EQ(TempDir::listOf(state.file("tavrin/backups")), Names{stem + "%game.sav.last-save"});
}

TEST(History, ACopyThatCannotBeMadeWarnsAndTheSaveStands) {
  struct Case {
    const char* what;
    const char* gameFolder;
    std::function<void(const TempDir&)> prepare;  // the state folder
    bool unprivileged;
    std::string cause;
  };
  const Case cases[] = {
      {"a state folder the user may not write to", "games",
       [](const TempDir& state) {
         chown(state.path().c_str(), 65534, 65534);
         chmod(state.path().c_str(), 0500);
       },
       true, "Permission denied"},
      {"a history folder the user may not write to", "games",
       [](const TempDir& state) {
         mkdir(state.file("tavrin").c_str(), 0700);
         mkdir(state.file("tavrin/backups").c_str(), 0500);
         for (const char* folder : {".", "tavrin", "tavrin/backups"})
           chown(state.file(folder).c_str(), 65534, 65534);
       },
       true, "Permission denied"},
      {"a file in the way", "games",
       [](const TempDir& state) { testing_support::writeFileText(state.file("tavrin"), "x"); },
       false, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unprivileged && geteuid() != 0) continue;  // the user is not root's to choose
    TempDir dir, state;
    c.prepare(state);
    const std::string game = std::string(c.gameFolder) + "/game.sav";
    chmod(dir.path().c_str(), 0755);
    mkdir(dir.file(c.gameFolder).c_str(), 0777);
    chmod(dir.file(c.gameFolder).c_str(), 0777);
    writeFileBytes(dir.file(game), gameWithHealth(kGame, 41));
    chmod(dir.file(game).c_str(), 0666);
    RunResult run =
        runTavrin(dir.path(), {game, "ELSKAR"}, edit(1), inState(state.path(), c.unprivileged));
    EXPECT_EQ(run.err, "WARNING: could not keep a copy in '" + state.path() + "/tavrin/backups': " +
                           c.cause + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file(game)), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file(std::string(c.gameFolder) + "/game.bak")), gameWithHealth(kGame, 41));
    RunResult listed =
        runTavrin(dir.path(), {"--backups", game}, "", inState(state.path(), c.unprivileged));
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.status, 0);
  }
}

TEST(History, FoldersThatAreNotTheUsersAloneKeepNoCopy) {
  if (geteuid() != 0) GTEST_SKIP() << "owners and inode flags are root's to set";
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> prepare;  // the state folder, with tavrin/backups
    const char* attribute;                         // set on backups/ with chattr, when not null
    std::string cause;                             // after the folder's path
  };
  const Case cases[] = {
      // As root run with another user's HOME.
      {"a state folder of another user",
       [](const TempDir& state) { chown(state.path().c_str(), 65534, 65534); }, nullptr,
       "' belongs to another user"},
      {"tavrin/ writable by its group",
       [](const TempDir& state) { chmod(state.file("tavrin").c_str(), 0770); }, nullptr,
       "/tavrin' is writable by others"},
      {"backups/ a link",
       [](const TempDir& state) {
         rename(state.file("tavrin/backups").c_str(), state.file("elsewhere").c_str());
         symlink(state.file("elsewhere").c_str(), state.file("tavrin/backups").c_str());
       },
       nullptr, "/tavrin/backups' is a symbolic link"},
      {"backups/ append-only", [](const TempDir&) {}, "a",
       "/tavrin/backups' is append-only or immutable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, state;
    mkdir(state.file("tavrin").c_str(), 0700);
    mkdir(state.file("tavrin/backups").c_str(), 0700);
    c.prepare(state);
    const std::string backups = state.file("tavrin/backups");
    std::string chattr = std::string("chattr -f +") + (c.attribute ? c.attribute : "") + " " + backups;
    if (c.attribute && std::system(chattr.c_str()) != 0) continue;  // no inode flags here
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
    const Names before = everythingBelow(state.path());
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1), inState(state.path()));
    const std::string cause = "'" + state.path() + c.cause;
    EXPECT_EQ(run.err, "WARNING: could not keep a copy in '" + backups + "': " + cause + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 41));
    RunResult listed = runTavrin(dir.path(), {"--backups", "game.sav"}, "", inState(state.path()));
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err,
              "ERROR: could not read the history folder '" + backups + "': " + cause + "\n");
    EXPECT_EQ(listed.status, 10);
    EXPECT_EQ(everythingBelow(state.path()), before);
    if (c.attribute) {
      chattr.replace(chattr.find('+'), 1, "-");
      EXPECT_EQ(std::system(chattr.c_str()), 0);
    }
  }
}

// Root run with another user's HOME (as sudo -E leaves it), where that home
// has no state folder yet, makes none there: she could neither use nor
// remove folders of root's in her home.
TEST(History, RootMakesNoStateFolderInAnotherUsersHome) {
  if (geteuid() != 0) GTEST_SKIP() << "owners are root's to set";
  TempDir dir;
  const std::string home = dir.file("home");
  mkdir(home.c_str(), 0755);
  chown(home.c_str(), 65534, 65534);
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  RunOptions options;
  options.environment = {"HOME=" + home, "XDG_STATE_HOME="};
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1), options);
  const std::string backups = home + "/.local/state/tavrin/backups";
  const std::string cause = "'" + home + "' belongs to another user";
  EXPECT_EQ(run.err, "WARNING: could not keep a copy in '" + backups + "': " + cause + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(kGame, 41));
  // With no history there, the listing is empty.
  RunResult listed = runTavrin(dir.path(), {"--backups", "game.sav"}, "", options);
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(listed.err, "No copies of 'game.sav' are kept\n");
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(everythingBelow(home), Names{});
}

// A state folder on the memory file system where it is apart from the
// temporary folder, else in the temporary folder.
class StateElsewhere {
 public:
  StateElsewhere() {
    char pattern[] = "/dev/shm/tavrin-test-XXXXXX";
    struct stat shm = {}, temporary = {};
    if (mkdtemp(pattern) && stat(pattern, &shm) == 0 &&
        stat(std::filesystem::temp_directory_path().c_str(), &temporary) == 0 &&
        shm.st_dev != temporary.st_dev)
      path_ = pattern;
    else
      path_ = fallback_.path();
  }
  ~StateElsewhere() {
    std::error_code ignored;
    if (path_ != fallback_.path()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  TempDir fallback_;
  std::string path_;
};

TEST(History, NothingDoneOutsideTheHistoryChangesACopy) {
  TempDir sameFileSystem;
  StateElsewhere otherFileSystem;
  for (const std::string& stateHome : {sameFileSystem.path(), otherFileSystem.path()}) {
    SCOPED_TRACE(stateHome);
    TempDir dir, backupsState;
    const std::string history = stateHome + "/tavrin/backups";
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
    chmod(dir.file("game.sav").c_str(), 04755);
    const std::string before = utcNow();
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1), inState(stateHome));
    ASSERT_EQ(run.err, "");
    // cp onto the backup, the editor itself on the backup, a write into the game.
    writeFileBytes(dir.file("game.bak"), gameWithHealth(kGame, 7));
    run = runTavrin(dir.path(), {"game.bak", "ELSKAR"}, edit(5), inState(backupsState.path()));
    ASSERT_EQ(run.err, "");
    writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 9));
    Names copies = copiesIn(history, folder + "/game.sav", before, utcNow());
    EXPECT_EQ(contentsOf(copies), (std::vector<Bytes>{gameWithHealth(kGame, 41)}));
    EXPECT_EQ(contentsOf(copiesIn(backupsState.file("tavrin/backups"), folder + "/game.bak",
                                  before, utcNow())),
              (std::vector<Bytes>{gameWithHealth(kGame, 7)}));
    struct stat info = {};
    ASSERT_EQ(stat(copies.at(0).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_nlink, 1u);
    EXPECT_EQ(info.st_uid, geteuid());
  }
}

TEST(History, APathTooLongOrHoldingAPercentKeepsItsCopiesUnderItsHash) {
  TempDir dir, state;
  const std::string history = state.file("tavrin/backups");
  const std::string base = std::filesystem::canonical(dir.path()).string();
  const std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/";
  std::filesystem::create_directories(dir.file(deep));
  const std::string games[] = {deep + std::string(299 - base.size() - deep.size(), 'g'), "50%.sav"};
  for (const std::string& game : games) {
    SCOPED_TRACE(game);
    const std::string real = base + "/" + game;
    if (game != "50%.sav") {
      ASSERT_EQ(real.size(), 300u);
    }
    writeFileBytes(dir.file(game), gameWithHealth(kGame, 41));
    for (int32_t health : {1, 2}) {
      RunResult run = runTavrin(dir.path(), {game, "ELSKAR"}, edit(health), inState(state.path()));
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
    }
    RunResult listed = runTavrin(dir.path(), {"--backups", game}, "", inState(state.path()));
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.status, 0);
    // Two copies named by the hash of the path and its tail, newest first.
    std::vector<Bytes> contents;
    std::regex name(std::regex_replace(history, std::regex("[.]"), "\\.") +
                    "/%%[0-9a-f]{16}%.*%" + (game == "50%.sav" ? std::string("50%\\.sav") : "g+") +
                    "\\.[0-9]{8}T[0-9]{6}Z-[12]");
    for (const std::string& path : pathsListed(listed.out)) {
      EXPECT_TRUE(std::regex_match(path, name)) << path;
      contents.push_back(readFileBytes(path));
    }
    EXPECT_EQ(contents, (std::vector<Bytes>{gameWithHealth(kGame, 1), gameWithHealth(kGame, 41)}));
    // And restored from there.
    RunResult restored = runTavrin(dir.path(), {"--restore", game, "2"}, "", inState(state.path()));
    EXPECT_EQ(restored.out.rfind("Restored '" + game + "' from the copy of ", 0), 0u);
    EXPECT_EQ(restored.status, 0);
    EXPECT_EQ(readFileBytes(dir.file(game)), gameWithHealth(kGame, 41));
  }
  EXPECT_EQ(copiesOnly(TempDir::listOf(history)).size(), 6u);
  // A copy whose record names another path (of the same hash and tail, as
  // it would be) is that path's, and left out.
  auto newest = [&](const std::string& game) {
    return pathsListed(runTavrin(dir.path(), {"--backups", game}, "", inState(state.path())).out);
  };
  const Names before = newest(games[0]);
  ASSERT_EQ(before.size(), 3u);
  std::filesystem::copy_file(newest(games[1]).front() + ".party", before.front() + ".party",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(newest(games[0]), (Names{before[1], before[2]}));
}

TEST(History, AFailedCopyLeavesNothingInTheHistory) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1),
                            inState(state.path(), false, {"TAVRIN_FAIL_COPY=1"}));
  EXPECT_EQ(run.err, "WARNING: could not keep a copy in '" + state.path() +
                         "/tavrin/backups': Input/output error\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWithHealth(kGame, 1));
  EXPECT_EQ(TempDir::listOf(state.file("tavrin/backups")), Names{});
}

TEST(History, BackupsFailsAsTheLoadDoes) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  mkdir(dir.file("folder.sav").c_str(), 0755);
  const std::string usage = "USAGE: tavrin --backups <filename> [charname]\n";
  struct Case {
    Names args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      // No copies yet, nor a history folder; nor the saved game.
      {{"--backups", "game.sav"}, "No copies of 'game.sav' are kept\n", 0},
      {{"--backups", "missing.sav"}, "No copies of 'missing.sav' are kept\n", 0},
      {{"--backups", "missing/game.sav"},
       "ERROR: Could not open saved game file 'missing/game.sav'\n", 10},
      {{"--backups", "folder.sav"}, "ERROR: Could not open saved game file 'folder.sav'\n", 10},
      {{"--backups"}, usage, 10},
      {{"--backups", "game.sav", "ELSKAR", "more"}, usage, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult run = runTavrin(dir.path(), c.args, "", inState(state.path()));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
  EXPECT_EQ(TempDir::listOf(state.path()), Names{});
  std::string help = runTavrin(dir.path(), {"--help"}).out;
  EXPECT_NE(help.find("\n       tavrin --backups <filename> [charname]\n"), std::string::npos);
  EXPECT_NE(help.find("\n  --backups -  list the copies of the saved game"), std::string::npos);
}

TEST(History, RunsOfTheTestsKeepTheirCopiesInAFolderOfTheTests) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(1));
  EXPECT_EQ(run.err, "");
  const std::string history = testing_support::historyFolderOfRuns();
  EXPECT_EQ(history.rfind(std::filesystem::temp_directory_path().string() + "/tavrin-test-", 0), 0u);
  const std::string stem = std::regex_replace(real, std::regex("/"), "%") + ".";
  Names mine;
  for (const std::string& name : TempDir::listOf(history))
    if (name.rfind(stem, 0) == 0 && !isPlaceRecord(name, stem.substr(0, stem.size() - 1)))
      mine.push_back(name);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(readFileBytes(history + "/" + mine[0]), gameWithHealth(kGame, 41));
}

}  // namespace
