// --diff end to end with the real tavrin: what changed from the party of one
// saved game to that of another, slot with slot, whether the bits around
// the party differ, the status that says which, and nothing written.
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runShell;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using Party = std::array<fixtures::Member, 4>;

namespace {

constexpr int64_t kPartyBit = 8 * 400 + 3;
constexpr int64_t kPartyEnd = kPartyBit + 4 * fixtures::kRecordBits;
constexpr std::size_t kGameBytes = 4096;
// Where two raw bit groups lie in a record, as the fixture builder lays it out.
constexpr int64_t kGroupS = 154;
constexpr int64_t kGroupW = 339;

Bytes gameOf(const Party& party, int64_t partyBit = kPartyBit, std::size_t bytes = kGameBytes) {
  return fixtures::buildSavedGame(party, partyBit, bytes, 5);
}

Bytes sampleGame() { return end_to_end::sampleGameAt(kPartyBit, kGameBytes, 5); }

// The sample party with stat `stat` of slot `slot` set to `value`.
Party sampleWith(int slot, int stat, int32_t value) {
  Party party = fixtures::sampleParty();
  party[static_cast<std::size_t>(slot)].stats[static_cast<std::size_t>(stat)] = value;
  return party;
}

int bitOf(const Bytes& bytes, int64_t bit) {
  return bytes[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8) & 1;
}

Bytes flipped(Bytes bytes, const std::vector<int64_t>& bits) {
  for (int64_t bit : bits) bytes[static_cast<std::size_t>(bit / 8)] ^= uint8_t(0x80 >> bit % 8);
  return bytes;
}

// "W0 0 -> 1" for bit `index` of the group at `offset` in slot `slot` of
// the sample game, as flipping it changes it.
std::string flipOfBit(const char* group, int64_t offset, int slot, int index) {
  int was = bitOf(sampleGame(), kPartyBit + slot * fixtures::kRecordBits + offset + index);
  return std::string(group) + std::to_string(index) + " " + std::to_string(was) + " -> " +
         std::to_string(1 - was);
}

constexpr const char* kPlaceLine =
    "outside the party: the files differ in size or in the party's place\n";

TEST(Diff, ListsWhatChangedSlotWithSlotAndSaysSoByItsStatus) {
  const int64_t slot2 = kPartyBit + 2 * fixtures::kRecordBits;
  const struct {
    const char* what;
    Bytes newGame;
    std::string out;
    int status;
  } cases[] = {
      {"the same game", sampleGame(), "No changes\n", 0},
      {"stats in two slots",
       [] {
         Party party = sampleWith(0, 0, 88);
         party[3].stats[17] = 40;
         return gameOf(party);
       }(),
       "slot 0: A 41 -> 88\nslot 3: R 33 -> 40\n", 1},
      {"more than four bits of a group counted, one listed",
       flipped(sampleGame(), {slot2 + kGroupS, slot2 + kGroupS + 3, slot2 + kGroupS + 9,
                              slot2 + kGroupS + 20, slot2 + kGroupS + 27, slot2 + kGroupW}),
       "slot 2: S: 5 bits changed, " + flipOfBit("W", kGroupW, 2, 0) + "\n", 1},
      {"bits outside the party besides a stat",
       flipped(gameOf(sampleWith(1, 0, 1)), {0, 8 * kGameBytes - 1}),
       "slot 1: A 95 -> 1\noutside the party: 2 bits differ\n", 1},
      {"the bits right before and right after the party",
       flipped(sampleGame(), {kPartyBit - 1, kPartyEnd}), "outside the party: 2 bits differ\n",
       1},
      {"one byte more", gameOf(fixtures::sampleParty(), kPartyBit, kGameBytes + 1), kPlaceLine, 1},
      {"the same party a byte later", gameOf(fixtures::sampleParty(), kPartyBit + 8), kPlaceLine,
       1},
      {"a stat changed and the party a bit later", gameOf(sampleWith(2, 4, 16), kPartyBit + 1),
       "slot 2: E 15 -> 16\n" + std::string(kPlaceLine), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFileBytes(dir.file("old.sav"), sampleGame());
    writeFileBytes(dir.file("new.sav"), c.newGame);
    RunResult run = runTavrin(dir.path(), {"--diff", "old.sav", "new.sav", "elskar"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(readFileBytes(dir.file("old.sav")), sampleGame());
    EXPECT_EQ(readFileBytes(dir.file("new.sav")), c.newGame);
    EXPECT_EQ(dir.list(), (Names{"new.sav", "old.sav"}));
  }
}

// Members alike in all but their first names and health; each has a
// health of its own.
fixtures::Member alikeMember(const std::string& name) {
  const std::pair<const char*, int32_t> kHealth[] = {
      {"ELSKAR", 10}, {"BRYNNA", 20}, {"OSRIC", 30}, {"HALVAR", 40}, {"KARA", 50}};
  fixtures::Member member{name, "", {}, 7};
  member.stats.fill(60);
  for (const auto& [known, health] : kHealth)
    if (name == known) member.stats[0] = health;
  return member;
}

// A party of such members, with `after` planted right behind it, where a
// search one record late reads its last member.
Bytes alikeGame(const std::array<const char*, 4>& names, const char* after) {
  Party party;
  for (std::size_t slot = 0; slot < party.size(); ++slot) party[slot] = alikeMember(names[slot]);
  Bytes game = gameOf(party);
  const fixtures::Member behind = alikeMember(after);
  fixtures::plantParty(game, {behind, behind, behind, behind}, kPartyEnd);
  return game;
}

TEST(Diff, ANewNameFindsTheLeaderSwappedInBetween) {
  // KARA stands behind the party in both games.
  const Bytes old = alikeGame({"ELSKAR", "BRYNNA", "OSRIC", "HALVAR"}, "KARA");
  const Bytes swapped = alikeGame({"BRYNNA", "ELSKAR", "OSRIC", "HALVAR"}, "KARA");
  const struct {
    std::vector<std::string> names;
    std::string out;
  } cases[] = {
      {{"elskar", "Brynna"},
       "slot 0: first \"ELSKAR\" -> \"BRYNNA\", A 10 -> 20\n"
       "slot 1: first \"BRYNNA\" -> \"ELSKAR\", A 20 -> 10\n"},
      // By the old name alone the party is found one record late.
      {{"elskar"},
       "slot 1: first \"BRYNNA\" -> \"OSRIC\", A 20 -> 30\n"
       "slot 2: first \"OSRIC\" -> \"HALVAR\", A 30 -> 40\n"
       "slot 3: first \"HALVAR\" -> \"KARA\", A 40 -> 50\n" +
           std::string(kPlaceLine)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.size());
    TempDir dir;
    writeFileBytes(dir.file("old.sav"), old);
    writeFileBytes(dir.file("new.sav"), swapped);
    std::vector<std::string> args = {"--diff", "old.sav", "new.sav"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    RunResult run = runTavrin(dir.path(), args);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFileBytes(dir.file("new.sav")), swapped);
  }
}

TEST(Diff, FailuresGiveTheMessagesOfAnEditingRun) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  writeFileBytes(dir.file("other.sav"), alikeGame({"BRYNNA", "OSRIC", "HALVAR", "KARA"}, "KARA"));
  // The form's own line of --help's usage.
  const std::string kUsage = "USAGE: tavrin --diff <oldfile> <newfile> <charname> [newcharname]\n";
  const std::string kNotFound = "ERROR: couldn't find the char name you specified\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--diff"}, kUsage},
      {{"--diff", "game.sav", "game.sav"}, kUsage},
      {{"--diff", "game.sav", "game.sav", "ELSKAR", "ELSKAR", "-debug"}, kUsage},
      {{"--diff", "nope.sav", "game.sav", "ELSKAR"},
       "ERROR: Could not open saved game file 'nope.sav'\n"},
      {{"--diff", "game.sav", ".", "ELSKAR"}, "ERROR: Could not open saved game file '.'\n"},
      {{"--diff", "game.sav", "game.sav", "HALVAR"}, kNotFound},
      {{"--diff", "game.sav", "other.sav", "ELSKAR"}, kNotFound},
      {{"--diff", "game.sav", "game.sav", "ELSKAR", "OSRIC"}, kNotFound},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& word : c.args) words += word + " ";
    SCOPED_TRACE(words);
    RunResult run = runTavrin(dir.path(), c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 10);
  }
  // Elsewhere on the command line it is an ordinary argument: here a script name.
  RunResult later = runTavrin(dir.path(), {"game.sav", "elskar", "--diff"});
  EXPECT_EQ(later.out.substr(0, end_to_end::kBanner.size()), end_to_end::kBanner);
  EXPECT_EQ(later.err, "ERROR: could not open script file '--diff.TVR'\n");
  EXPECT_EQ(later.status, 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), sampleGame());
  EXPECT_EQ(dir.list(), (Names{"game.sav", "other.sav"}));
}

TEST(Diff, OutputThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  writeFileBytes(dir.file("old.sav"), sampleGame());
  Party swapped = fixtures::sampleParty();
  std::swap(swapped[1], swapped[2]);  // two lines of every field
  writeFileBytes(dir.file("new.sav"), gameOf(swapped));
  RunResult run = runTavrin(dir.path(), {"--diff", "old.sav", "new.sav", "ELSKAR"}, "", 100);
  EXPECT_EQ(run.err, "WARNING: could not write standard output: File too large\n");
  EXPECT_EQ(run.status, 10);
}

// The last word of the first line that --backups prints: the newest copy's path.
std::string newestCopy(const TempDir& dir, const RunOptions& home) {
  std::istringstream listing(runTavrin(dir.path(), {"--backups", "game.sav"}, "", home).out);
  std::string line;
  std::getline(listing, line);
  return line.substr(line.find_last_of(' ') + 1);
}

// The README's line, run on what the session before it leaves: the backup
// and the history's copy both hold the game as it was before the QUIT.
TEST(Diff, TheBackupOrACopyAgainstTheGameShowsWhatTheLastSaveChanged) {
  const std::string line = "build/tavrin --diff build/play.bak build/play.sav elskar";
  ASSERT_NE(readFileText(TAVRIN_README).find("\n" + line + "\n"), std::string::npos);
  TempDir dir;
  RunOptions home;
  home.environment = {"HOME=" + dir.file("home"), "XDG_STATE_HOME=" + dir.file("home")};
  writeFileBytes(dir.file("game.sav"), sampleGame());
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "elskar"}, "A=B\nQUIT\n", home).status, 0);
  const Bytes saved = readFileBytes(dir.file("game.sav"));
  const std::string copy = newestCopy(dir, home);
  ASSERT_EQ(readFileBytes(copy), sampleGame()) << copy;
  for (const std::string& old : {dir.file("game.bak"), copy}) {
    SCOPED_TRACE(old);
    RunResult run = runTavrin(dir.path(), {"--diff", old, "game.sav", "elskar"}, "", home);
    EXPECT_EQ(run.out, "slot 0: A 41 -> 88\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
  std::filesystem::create_directory(dir.file("build"));
  std::filesystem::rename(dir.file("game.sav"), dir.file("build/play.sav"));
  std::filesystem::rename(dir.file("game.bak"), dir.file("build/play.bak"));
  RunResult readme = runShell(dir.path(), line.substr(std::string("build/").size()));
  EXPECT_EQ(readme.out, "slot 0: A 41 -> 88\n");
  EXPECT_EQ(readme.status, 1);
  EXPECT_EQ(readFileBytes(dir.file("build/play.sav")), saved);
  EXPECT_EQ(readFileBytes(dir.file("build/play.bak")), sampleGame());
  EXPECT_EQ(TempDir::listOf(dir.file("build")), (Names{"play.bak", "play.sav"}));
}

TEST(Diff, TheHelpOptionTellsOfTheFormAndItsStatuses) {
  TempDir dir;
  std::string help = runTavrin(dir.path(), {"--help"}).out;
  EXPECT_NE(help.find("\n       tavrin --diff <oldfile> <newfile> <charname> [newcharname]\n"),
            std::string::npos);
  EXPECT_NE(help.find("\n  --diff -     list what changed from the party of oldfile"),
            std::string::npos);
  EXPECT_NE(help.find("exits with 0 when nothing differs, 1 when something\n"
                      "               does: tavrin --diff game.bak game.sav elskar"),
            std::string::npos);
}

}  // namespace
