// What the history holds, end to end with the real tavrin: saves that change
// nothing push no copy out, each game's copies are its own by their
// records, the copies keep the order of the saves whatever the clock says,
// and the backup a save leaves opens where the party begins.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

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
constexpr fixtures::SampleGame kLargeGame{(std::size_t{9} << 20) + 5, 8 * 500 + 6, 9};

// A run whose state folder is `state`, in UTC, the clock reading `clock`
// seconds since 1970 where it is given.
RunOptions inState(const std::string& state, time_t clock = 0) {
  RunOptions options;
  if (clock != 0)
    options = testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                          {"TAVRIN_CLOCK=" + std::to_string(clock)});
  options.environment.push_back("XDG_STATE_HOME=" + state);
  options.environment.push_back("TZ=UTC");
  return options;
}

// The copies a --backups listing names, in its order, and each one's time
// as it shows it.
struct Listed {
  Names paths;
  Names times;
};

Listed listedCopies(const std::string& folder, const std::string& game, const std::string& state) {
  RunResult run = runTavrin(folder, {"--backups", game}, "", inState(state));
  EXPECT_EQ(run.status, 0);
  Listed listed;
  std::istringstream lines(run.out);
  std::regex numbered("^ *[0-9]+  ([0-9-]+ [0-9:]+ [+-][0-9]{4}) +[0-9]+ bytes  (.*)$");
  for (std::string line; std::getline(lines, line);) {
    std::smatch parts;
    if (!std::regex_match(line, parts, numbered)) continue;
    listed.times.push_back(parts.str(1));
    listed.paths.push_back(parts.str(2));
  }
  return listed;
}

std::string utcText(time_t when, const char* format) {
  char text[32];
  struct tm parts;
  strftime(text, sizeof text, format, gmtime_r(&when, &parts));
  return text;
}

TEST(HistoryRecords, SavesThatChangeNothingPushNothingOut) {
  // Two saves that change the party, then QUITs that change nothing: only
  // the first of them keeps a copy (of the file the second change saved),
  // and every earlier state stays listed, large games too (whose copy is
  // begun while the save writes).
  const struct {
    const char* what;
    fixtures::SampleGame game;
    int emptySaves;
  } cases[] = {{"a small game", kGame, 12}, {"a large game", kLargeGame, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, state;
    writeFileBytes(dir.file("game.sav"), gameWithHealth(c.game, 100));
    for (int32_t health : {1, 2}) {
      RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(health), inState(state.path()));
      ASSERT_EQ(run.err, "");
    }
    for (int save = 0; save < c.emptySaves; ++save) {
      RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "QUIT\n", inState(state.path()));
      EXPECT_EQ(run.err, "") << save;
      EXPECT_EQ(run.status, 0) << save;
    }
    const Listed listed = listedCopies(dir.path(), "game.sav", state.path());
    EXPECT_EQ(contentsOf(listed.paths),
              (std::vector<Bytes>{gameWithHealth(c.game, 2), gameWithHealth(c.game, 1),
                                  gameWithHealth(c.game, 100)}));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWithHealth(c.game, 2));
    // Nothing else was left in the history: the copies, their records, the
    // game's and the backup's.
    EXPECT_EQ(TempDir::listOf(state.file("tavrin/backups")).size(), 2 * listed.paths.size() + 2);
  }
}

TEST(HistoryRecords, ACopyWhoseRecordNamesAnotherPathIsThatPathsOwn) {
  // A game whose copies' names hold the hash of its path (it holds a '%'),
  // and under that very stem, newest in the order and dated in 2100, a copy
  // of another game whose record names that game: it holds the same bytes
  // as the file the next save keeps.
  TempDir dir, state;
  std::filesystem::create_directory(dir.file("50%"));
  const std::string game = "50%/game.sav";
  writeFileBytes(dir.file(game), gameWithHealth(kGame, 41));
  ASSERT_EQ(runTavrin(dir.path(), {game, "ELSKAR"}, edit(1), inState(state.path())).err, "");
  writeFileBytes(dir.file("other.sav"), gameWithHealth(kGame, 1));
  ASSERT_EQ(runTavrin(dir.path(), {"other.sav", "ELSKAR"}, edit(7), inState(state.path())).err, "");
  const Names own = listedCopies(dir.path(), game, state.path()).paths;
  const Names others = listedCopies(dir.path(), "other.sav", state.path()).paths;
  ASSERT_EQ(own.size(), 1u);
  ASSERT_EQ(others.size(), 1u);
  const std::string stem = own[0].substr(0, own[0].size() - std::string("20261224T101500Z-1").size());
  ASSERT_EQ(stem.substr(stem.rfind('/'), 3), "/%%");
  const std::string planted = stem + "21000101T000000Z-50";
  std::filesystem::copy_file(others[0], planted);
  std::filesystem::copy_file(others[0] + ".party", planted + ".party");
  // The save compares with the game's own newest copy and keeps the file;
  // the planted copy's date is no clock behind.
  RunResult run = runTavrin(dir.path(), {game, "ELSKAR"}, "QUIT\n", inState(state.path()));
  EXPECT_EQ(run.err, "");
  Names listed = listedCopies(dir.path(), game, state.path()).paths;
  EXPECT_EQ(contentsOf(listed), (std::vector<Bytes>{gameWithHealth(kGame, 1), gameWithHealth(kGame, 41)}));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), planted), 0);
  // Restored from its own copies; the copy of the file the restore
  // replaced, which another program wrote last, has a record that names
  // the game too.
  writeFileBytes(dir.file(game), gameWithHealth(kGame, 5));
  run = runTavrin(dir.path(), {"--restore", game, "2"}, "", inState(state.path()));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file(game)), gameWithHealth(kGame, 41));
  const Names afterRestore = listedCopies(dir.path(), game, state.path()).paths;
  ASSERT_EQ(afterRestore.size(), 3u);
  EXPECT_EQ(readFileBytes(afterRestore[0]), gameWithHealth(kGame, 5));
  std::string pathLine = "\npath ";
  for (unsigned char c : std::filesystem::canonical(dir.file(game)).string()) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", c);
    pathLine += hex;
  }
  EXPECT_NE(testing_support::readFileText(afterRestore[0] + ".party").find(pathLine + "\n"),
            std::string::npos);
  // And its thinning leaves the other game's copy alone.
  for (int32_t health = 2; health <= 12; ++health)
    ASSERT_EQ(runTavrin(dir.path(), {game, "ELSKAR"}, edit(health), inState(state.path())).err, "");
  listed = listedCopies(dir.path(), game, state.path()).paths;
  EXPECT_EQ(listed.size(), 10u);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), planted), 0);
  EXPECT_EQ(readFileBytes(planted), gameWithHealth(kGame, 1));
  EXPECT_EQ(listedCopies(dir.path(), "other.sav", state.path()).paths, others);
}

TEST(HistoryRecords, TheClockShowsWhenAndTheOrderSaysWhich) {
  // Five daily saves at noon with one in 2100 among them, then twelve on
  // the day after them.
  constexpr time_t kDay = 24 * 3600;
  constexpr time_t kChristmasEveNoon = 1798113600;  // 2026-12-24 12:00:00 UTC
  constexpr time_t kYear2100 = 4102444800;          // 2100-01-01 00:00:00 UTC
  std::vector<time_t> clocks;
  for (int day = 5; day >= 1; --day) {
    clocks.push_back(kChristmasEveNoon - day * kDay);
    if (day == 3) clocks.push_back(kYear2100);
  }
  for (int save = 0; save < 12; ++save) clocks.push_back(kChristmasEveNoon + save);
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 100));
  const std::string behind =
      "WARNING: the clock is behind the newest copy of 'game.sav'; its copies keep the order of "
      "the saves\n";
  for (std::size_t save = 0; save < clocks.size(); ++save) {
    RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, edit(static_cast<int32_t>(save + 1)),
                              inState(state.path(), clocks[save]));
    // Behind only at the save right after the one in 2100.
    EXPECT_EQ(run.err, save > 0 && clocks[save - 1] == kYear2100 ? behind : "") << save;
    EXPECT_EQ(run.status, 0);
  }
  // The newest ten in the order of the saves, then the newest copy of each
  // of the six other days: copy k holds the file before save k, and lists
  // the time of that save.
  const std::string real = std::filesystem::canonical(dir.path()).string() + "/game.sav";
  const std::string stem = state.file("tavrin/backups/") + std::regex_replace(real, std::regex("/"), "%") + ".";
  Listed expected;
  std::vector<Bytes> contents;
  for (std::size_t k = clocks.size(); k >= 1; --k) {
    if (k <= clocks.size() - 10 && k > 6) continue;
    expected.paths.push_back(stem + utcText(clocks[k - 1], "%Y%m%dT%H%M%SZ") + "-" + std::to_string(k));
    expected.times.push_back(utcText(clocks[k - 1], "%Y-%m-%d %H:%M:%S +0000"));
    contents.push_back(gameWithHealth(kGame, k == 1 ? 100 : static_cast<int32_t>(k - 1)));
  }
  const Listed listed = listedCopies(dir.path(), "game.sav", state.path());
  EXPECT_EQ(listed.paths, expected.paths);
  EXPECT_EQ(listed.times, expected.times);
  EXPECT_EQ(contentsOf(listed.paths), contents);
  // A restore says when the save of its copy was made.
  RunResult run = runTavrin(dir.path(), {"--restore", "game.sav", "13", "--dry-run"}, "", inState(state.path()));
  EXPECT_EQ(run.out, "Would restore 'game.sav' from the copy of 2100-01-01 00:00:00 +0000\n");
}

TEST(HistoryRecords, TheBackupOpensWhereTheSaveLeftIt) {
  // After a swap, an edit by the old leader's name: the backup holds the
  // swapped party as that save found it, and is opened where it begins.
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), fixtures::buildSavedGame(fixtures::sampleParty(), kGame.partyBit,
                                                                kGame.totalBytes, kGame.seed));
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "elskar"}, "SWAP 1\nQUIT\n", inState(state.path())).status, 0);
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "elskar"}, "A=5\nQUIT\n", inState(state.path())).status, 0);
  auto note = [](const std::string& file) {
    return "NOTE: 'elskar' is in slot 1 of the party saved last in '" + file +
           "'; the party is opened where it begins, with 'BRYNNA'\n";
  };
  RunResult diff = runTavrin(dir.path(), {"--diff", "game.bak", "game.sav", "elskar"}, "", inState(state.path()));
  EXPECT_TRUE(std::regex_match(diff.out, std::regex("slot 0: A [0-9]+ -> 5\n"))) << diff.out;
  EXPECT_EQ(diff.err, note("game.bak") + note("game.sav"));
  EXPECT_EQ(diff.status, 1);
  RunResult json = runTavrin(dir.path(), {"--json", "game.bak", "elskar"}, "", inState(state.path()));
  EXPECT_EQ(json.err, note("game.bak"));
  ASSERT_EQ(json.status, 0);
  EXPECT_EQ(nlohmann::json::parse(json.out)["party_bit"], kGame.partyBit);
  // Every other form that takes a name opens it there too.
  const struct {
    Names args;
    const char* typed;
    std::string after;  // said after the note
  } forms[] = {
      {{"game.bak", "elskar", "-debug"}, "ABORT\n", "WARNING: exiting due to ABORT, changes not saved\n"},
      {{"--backups", "game.bak", "elskar"}, "", "No copies of 'game.bak' are kept\n"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.args[0]);
    RunResult run = runTavrin(dir.path(), form.args, form.typed, inState(state.path()));
    EXPECT_EQ(run.err, note("game.bak") + form.after);
    EXPECT_EQ(run.status, 0);
  }
  // A backup written since is searched for the name again, and the run
  // says which name would open the party saved there.
  writeFileBytes(dir.file("game.bak"), readFileBytes(dir.file("game.bak")));
  json = runTavrin(dir.path(), {"--json", "game.bak", "elskar"}, "", inState(state.path()));
  EXPECT_EQ(json.err,
            "NOTE: when 'game.bak' was saved last, 'elskar' was in slot 1 of the party led by "
            "'BRYNNA'; it has changed since, and the party is the one that name finds now; open "
            "it by 'BRYNNA'\n");
  EXPECT_NE(nlohmann::json::parse(json.out)["party_bit"], kGame.partyBit);
}

}  // namespace
