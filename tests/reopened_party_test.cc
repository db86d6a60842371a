// A party whose leader was swapped opens, in the next run, where it begins,
// by the old leader's first name as well as by the new one's, as long as
// the saved game is still the file that save wrote. End to end with the
// real tavrin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunResult;
using testing_support::runShell;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;
using Json = nlohmann::ordered_json;
using Party = std::array<fixtures::Member, 4>;

namespace {

constexpr int64_t kPartyBit = 8 * 1000 + 5;
constexpr std::size_t kGameBytes = 4096;
constexpr uint32_t kSeed = 7;
constexpr int kHealth = 0;  // stat A

Bytes gameWith(const Party& party) {
  return fixtures::buildSavedGame(party, kPartyBit, kGameBytes, kSeed);
}

// The sample party with its first two members swapped: BRYNNA leads.
Party swapped() {
  Party party = fixtures::sampleParty();
  std::swap(party[0], party[1]);
  return party;
}

std::string openedNote(const std::string& name, int slot, const std::string& leader) {
  return "NOTE: '" + name + "' is in slot " + std::to_string(slot) +
         " of the party saved last in 'game.sav'; the party is opened where it begins, with '" +
         leader + "'\n";
}

const std::string kSavedNote = "NOTE: the party now begins with 'BRYNNA'; open it by that name next time\n";

// A game whose leader ELSKAR was swapped with BRYNNA, saved by QUIT.
void swapTheLeader(const TempDir& dir) {
  writeFileBytes(dir.file("game.sav"), gameWith(fixtures::sampleParty()));
  RunResult run = runTavrin(dir.path(), {"game.sav", "elskar"}, "SWAP 1\nQUIT\n");
  ASSERT_EQ(run.err, kSavedNote);
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(readFileBytes(dir.file("game.sav")), gameWith(swapped()));
}

// Where a --json run by `name` opens the party, and its first names.
struct Opened {
  int64_t bit = -1;
  std::vector<std::string> names;
  std::string err;
};

Opened openedBy(const TempDir& dir, const std::string& name) {
  RunResult run = runTavrin(dir.path(), {"--json", "game.sav", name});
  Opened opened{-1, {}, run.err};
  if (run.status != 0) return opened;
  Json party = Json::parse(run.out);
  opened.bit = party["party_bit"].get<int64_t>();
  for (const Json& member : party["members"]) opened.names.push_back(member["first_name"]);
  return opened;
}

// The record of the last save of the game in `dir`.
std::string lastSaveRecord(const TempDir& dir) {
  return testing_support::historyFolderOfRuns() + "/" +
         std::regex_replace(std::filesystem::canonical(dir.path()).string(), std::regex("/"), "%") +
         "%game.sav.last-save";
}

const std::vector<std::string> kSwappedNames = {"BRYNNA", "ELSKAR", "TOVIK", "MAELIS"};

TEST(ReopenedParty, TheOldLeadersNameOpensThePartyWhereItBegins) {
  TempDir dir;
  swapTheLeader(dir);
  // Without the record the search meets ELSKAR one record late.
  ASSERT_EQ(fixtures::findName(gameWith(swapped()), "ELSKAR"), kPartyBit + fixtures::kRecordBits);
  Opened opened = openedBy(dir, "Elskar");
  EXPECT_EQ(opened.bit, kPartyBit);
  EXPECT_EQ(opened.names, kSwappedNames);
  EXPECT_EQ(opened.err, openedNote("Elskar", 1, "BRYNNA"));
  // An edit of the leader shown first lands in the party alone, and the
  // save says nothing of a new leader: none was made in this run.
  RunResult run = runTavrin(dir.path(), {"game.sav", "elskar"}, "A=7\nNEXT\nNEXT\nG=3\nQUIT\n");
  EXPECT_EQ(run.err, openedNote("elskar", 1, "BRYNNA"));
  EXPECT_EQ(run.status, 0);
  Party edited = swapped();
  edited[0].stats[kHealth] = 7;
  edited[2].stats[6] = 3;  // G, TOVIK's strength
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWith(edited));
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWith(swapped()));
  // That save's own record opens it the same way.
  EXPECT_EQ(openedBy(dir, "maelis").err, openedNote("maelis", 3, "BRYNNA"));
  // --help tells of it with this very example.
  EXPECT_NE(runTavrin(dir.path(), {"--help"})
                .out.find("\nAfter SWAP 1 from slot 0 and QUIT, tavrin game.sav elskar still opens "
                          "the\nparty where it begins"),
            std::string::npos);
}

TEST(ReopenedParty, TheNewLeadersNameOpensItWithoutANote) {
  TempDir dir;
  swapTheLeader(dir);
  Opened opened = openedBy(dir, "brynna");
  EXPECT_EQ(opened.bit, kPartyBit);
  EXPECT_EQ(opened.names, kSwappedNames);
  EXPECT_EQ(opened.err, "");
  RunResult run = runTavrin(dir.path(), {"game.sav", "BRYNNA"}, "A=7\nQUIT\n");
  EXPECT_EQ(run.err, "");
  Party edited = swapped();
  edited[0].stats[kHealth] = 7;
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWith(edited));
}

// The note comes after the banner and before the positions of -debug,
// the two streams in one; --diff and --apply open the party the same way.
TEST(ReopenedParty, DebugDiffAndApplyRunsOpenItTheSameWay) {
  TempDir dir;
  swapTheLeader(dir);
  RunResult debug = runShell(dir.path(), "echo ABORT | tavrin game.sav elskar -debug 2>&1");
  const std::string note = openedNote("elskar", 1, "BRYNNA");
  std::size_t banner = debug.out.find("\n\n");  // the banner ends with an empty line
  char first[16];
  std::snprintf(first, sizeof first, "RC:%08X\n", static_cast<unsigned>(kPartyBit));
  ASSERT_NE(banner, std::string::npos);
  EXPECT_EQ(debug.out.find(note), banner + 2) << debug.out;
  EXPECT_EQ(debug.out.find(first), banner + 2 + note.size()) << debug.out;
  // The backup, as loaded by the search, against the party where it begins.
  RunResult diff = runTavrin(dir.path(), {"--diff", "game.bak", "game.sav", "elskar"});
  EXPECT_EQ(diff.out.rfind("slot 0: first \"ELSKAR\" -> \"BRYNNA\", ", 0), 0u) << diff.out;
  EXPECT_NE(diff.out.find("\nslot 1: first \"BRYNNA\" -> \"ELSKAR\", "), std::string::npos);
  EXPECT_EQ(diff.out.find("outside the party"), std::string::npos) << diff.out;
  EXPECT_EQ(diff.err, note);
  EXPECT_EQ(diff.status, 1);
  Json party = Json::parse(runTavrin(dir.path(), {"--json", "game.sav", "BRYNNA"}).out);
  party["members"][1]["stats"]["health"] = 9;  // ELSKAR, in slot 1
  writeFileText(dir.file("party.json"), party.dump(2));
  RunResult apply = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "party.json"});
  EXPECT_EQ(apply.out, "slot 1: A 41 -> 9\n");
  EXPECT_EQ(apply.err, note);
  EXPECT_EQ(apply.status, 0);
  Party edited = swapped();
  edited[1].stats[kHealth] = 9;
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWith(edited));
  // The listing by a name compares the party where it begins, and names it as typed.
  RunResult listed = runTavrin(dir.path(), {"--backups", "game.sav", "elskar"});
  EXPECT_EQ(listed.err, note);
  EXPECT_EQ(listed.status, 0);
}

// Anything but the file that save left is searched as before: the old
// leader's name then opens the party where the search meets it, and while
// the record reads back the run says by which name to open it.
TEST(ReopenedParty, AGameChangedSinceThatSaveIsSearchedAsBefore) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> change;
    bool recordRead;  // the record still tells where the name was: the run says so
  } cases[] = {
      {"its times set by another program",
       [](const TempDir& dir) { utimensat(AT_FDCWD, dir.file("game.sav").c_str(), nullptr, 0); },
       true},
      {"written again with the same bytes",
       [](const TempDir& dir) { writeFileBytes(dir.file("game.sav"), gameWith(swapped())); },
       true},
      {"its record damaged",
       [](const TempDir& dir) {
         std::filesystem::resize_file(lastSaveRecord(dir), 100);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    swapTheLeader(dir);
    c.change(dir);
    Opened opened = openedBy(dir, "ELSKAR");
    EXPECT_EQ(opened.bit, kPartyBit + fixtures::kRecordBits);
    EXPECT_EQ(opened.names[0], "ELSKAR");
    EXPECT_EQ(opened.err, c.recordRead ? "NOTE: when 'game.sav' was saved last, 'ELSKAR' was in "
                                         "slot 1 of the party led by 'BRYNNA'; it has changed "
                                         "since, and the party is the one that name finds now; "
                                         "open it by 'BRYNNA'\n"
                                       : "");
    EXPECT_EQ(openedBy(dir, "BRYNNA").err, "");
    EXPECT_EQ(openedBy(dir, "KIRA").err, "ERROR: couldn't find the char name you specified\n");
  }
}

// The history copy records where the party was in the file it holds: the
// party as loaded, ELSKAR leading, in a file of mode 0600.
TEST(ReopenedParty, EachCopyRecordsThePartyOfTheFileItHolds) {
  TempDir dir;
  swapTheLeader(dir);
  const std::string history = testing_support::historyFolderOfRuns();
  const std::string stem =
      std::regex_replace(std::filesystem::canonical(dir.path()).string(), std::regex("/"), "%") +
      "%game.sav.";
  std::vector<std::string> records;
  for (const std::string& name : TempDir::listOf(history))
    if (name.rfind(stem, 0) == 0 && name.ends_with(".party")) records.push_back(name);
  ASSERT_EQ(records.size(), 1u);
  std::string text = readFileText(history + "/" + records[0]);
  EXPECT_NE(text.find("\nbit " + std::to_string(kPartyBit) + "\n"), std::string::npos) << text;
  // ELSKAR, BRYNNA, TOVIK, MAELIS as 7 codes each.
  EXPECT_NE(text.find("\nnames 454c534b415200 4252594e4e4100 544f56494b0000 4d41454c495300\n"),
            std::string::npos)
      << text;
  struct stat info = {};
  stat((history + "/" + records[0]).c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  stat(lastSaveRecord(dir).c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A record that cannot be written leaves the save, its backup and its copy
// standing, with one warning, and nothing of its own in the history; the
// next run by the old name then opens the party where the search meets it.
TEST(ReopenedParty, ARecordThatCannotBeWrittenWarnsAndTheSaveStands) {
  const struct {
    const char* fault;  // the save's own renames and writes come first, then the copy's
    const char* error;
    bool lastSaveKept;
  } cases[] = {
      {"TAVRIN_FAIL_RENAME=4", "Input/output error", false},  // the saved game's record
      {"TAVRIN_FAIL_WRITE=2", "No space left on device", false},  // the same, written
      {"TAVRIN_FAIL_RENAME=5", "Input/output error", true},   // the copy's record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir, state;
    writeFileBytes(dir.file("game.sav"), gameWith(fixtures::sampleParty()));
    testing_support::RunOptions options =
        testing_support::preloading(TAVRIN_SAVE_FAULTS, {c.fault});
    options.environment.push_back("XDG_STATE_HOME=" + state.path());
    RunResult run = runTavrin(dir.path(), {"game.sav", "elskar"}, "SWAP 1\nQUIT\n", options);
    EXPECT_EQ(run.err, "WARNING: could not record the party's place in '" + state.path() +
                           "/tavrin/backups': " + c.error + "\n" + kSavedNote);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFileBytes(dir.file("game.sav")), gameWith(swapped()));
    EXPECT_EQ(readFileBytes(dir.file("game.bak")), gameWith(fixtures::sampleParty()));
    const std::string stem =
        std::regex_replace(std::filesystem::canonical(dir.path()).string(), std::regex("/"), "%") +
        "%game.sav.";
    std::vector<std::string> left = TempDir::listOf(state.file("tavrin/backups"));
    ASSERT_EQ(left.size(), c.lastSaveKept ? 2u : 1u);
    EXPECT_TRUE(std::regex_match(left[0], std::regex(std::regex_replace(
                                              stem, std::regex("[.]"), "\\.") +
                                          "[0-9]{8}T[0-9]{6}Z-1")))
        << left[0];
    if (c.lastSaveKept) {
      EXPECT_EQ(left[1], stem + "last-save");
      continue;
    }
    RunResult next = runTavrin(dir.path(), {"--json", "game.sav", "elskar"}, "",
                               {.environment = {"XDG_STATE_HOME=" + state.path()}});
    EXPECT_EQ(Json::parse(next.out)["party_bit"], kPartyBit + fixtures::kRecordBits);
    EXPECT_EQ(next.err, "");
  }
}

}  // namespace
