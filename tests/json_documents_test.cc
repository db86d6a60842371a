// The party as JSON, end to end with the real tavrin: --json prints the
// party, --apply writes such a document back, and EXPORT and IMPORT copy
// members within a saved game and from one saved game into another.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::bitTextOf;
using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunResult;
using testing_support::RunOptions;
using testing_support::runShell;
using testing_support::runTavrin;
using testing_support::statusLines;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;
using Json = nlohmann::ordered_json;

namespace {

constexpr int64_t kPartyBit = 8 * 300 + 5;
constexpr int64_t kRecordBits = fixtures::kRecordBits;

// The keys of the stats, in the order of the letters A to R.
const char* const kStatKeys[] = {
    "health",   "health_max",   "stamina",  "stamina_max", "mana",       "mana_max",
    "strength", "strength_max", "dexterity", "dexterity_max", "wisdom",  "wisdom_max",
    "vitality", "vitality_max", "anti_magic", "anti_magic_max", "anti_fire", "anti_fire_max",
};

// Where the raw runs lie in a record, as the fixture builder lays them out.
struct RawRun {
  const char* group;  // the key under "bits", or null for the tail
  int64_t offset;
  int64_t width;
};
constexpr RawRun kRawRuns[] = {{"S", 154, 28}, {"T", 186, 22}, {"U", 208, 61}, {"V", 269, 2},
                               {"W", 339, 64}, {nullptr, 499, 546}};
constexpr int64_t kSmallOffsets[] = {182, 184};

Bytes sampleGame() { return end_to_end::sampleGameAt(kPartyBit); }

// A second saved game with a party of its own, at another bit.
constexpr int64_t kOtherPartyBit = 8 * 150 + 3;
Bytes otherGame() {
  std::array<fixtures::Member, 4> party = {{
      {"HALVAR", "THE BOLD", {10, 20, 100, 200, 1, 2, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41}, 11},
      {"ISOLDE", "MOONWATCHER", {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 12},
      {"ORM", "", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 13},
      {"PETRA", "ASHBORN", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 14},
  }};
  return fixtures::buildSavedGame(party, kOtherPartyBit, 3000, 99);
}

Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

TEST(Json, PrintsTheWholePartyAndWritesNothing) {
  TempDir dir;
  Bytes game = sampleGame();
  writeFileBytes(dir.file("game.sav"), game);
  RunResult run = runTavrin(dir.path(), {"--json", "game.sav", "elskar"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.substr(0, 31), "{\n  \"format\": \"tavrin-party/1\",");  // no banner
  EXPECT_EQ(run.out.back(), '\n');
  Json party = parsed(run.out);
  ASSERT_FALSE(party.is_discarded()) << run.out;
  EXPECT_EQ(party["file"], "game.sav");
  EXPECT_EQ(party["party_bit"], kPartyBit);
  ASSERT_EQ(party["members"].size(), 4u);
  std::string bits = bitTextOf(game);
  const std::array<fixtures::Member, 4> sample = fixtures::sampleParty();
  for (std::size_t slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    const Json& member = party["members"][slot];
    const fixtures::Member& planted = sample[slot];
    int64_t start = kPartyBit + kRecordBits * static_cast<int64_t>(slot);
    EXPECT_EQ(member["format"], "tavrin-member/1");
    EXPECT_EQ(member["first_name"], planted.firstName);
    EXPECT_EQ(member["second_name"], planted.secondName);
    ASSERT_EQ(member["stats"].size(), 18u);
    for (std::size_t stat = 0; stat < 18; ++stat)
      EXPECT_EQ(member["stats"][kStatKeys[stat]], planted.stats[stat]) << kStatKeys[stat];
    for (const RawRun& raw : kRawRuns) {
      const Json& value = raw.group ? member["bits"][raw.group] : member["tail"];
      EXPECT_EQ(value, bits.substr(static_cast<std::size_t>(start + raw.offset),
                                   static_cast<std::size_t>(raw.width)))
          << (raw.group ? raw.group : "tail");
    }
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_EQ(member["small"][i],
                std::stoi(bits.substr(static_cast<std::size_t>(start + kSmallOffsets[i]), 2), nullptr, 2));
    EXPECT_EQ(member["slot"], slot);
    EXPECT_EQ(member["bit"], start);
    EXPECT_EQ(member.size(), 9u);
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
  EXPECT_EQ(dir.list(), Names{"game.sav"});
}

// The command lines that stop --json before it prints are cases of
// tests/cases/party_documents.test.
TEST(Json, ElsewhereOnTheCommandLineItIsAnOrdinaryArgument) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  // Here the leader's name.
  RunResult later = runTavrin(dir.path(), {"game.sav", "--json"}, "QUIT\n");
  EXPECT_EQ(later.out.substr(0, end_to_end::kBanner.size()), end_to_end::kBanner);
  EXPECT_EQ(later.err, "ERROR: couldn't find the char name you specified\n");
  EXPECT_EQ(later.status, 10);
  EXPECT_EQ(dir.list(), Names{"game.sav"});
}

TEST(Json, HelpAndTheHelpOptionTellOfIt) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  const std::string told = "tavrin --json <filename> <charname>";
  std::string shortHelp = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "HELP\nQUIT\n").out;
  EXPECT_NE(shortHelp.find("EXPORT file   write the member as JSON\n"), std::string::npos);
  EXPECT_NE(shortHelp.find("IMPORT file   read a member from JSON\n"), std::string::npos);
  std::string help = runTavrin(dir.path(), {"--help"}).out;
  EXPECT_NE(help.find("\n       " + told + "\n"), std::string::npos);
  EXPECT_NE(help.find("\n  --json -     print the party as JSON"), std::string::npos);
  EXPECT_NE(help.find("\n       tavrin --apply <filename> <charname> <document> [--dry-run]\n"),
            std::string::npos);
  EXPECT_NE(help.find("\n  --apply -    write the party of a document"), std::string::npos);
  EXPECT_NE(help.find("  EXPORT file     write the member shown to the file, as JSON\n"),
            std::string::npos);
}

TEST(Json, OutputThatCannotBeWrittenIsAFailure) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  RunResult run = runTavrin(dir.path(), {"--json", "game.sav", "ELSKAR"}, "", 100);
  EXPECT_EQ(run.err, "WARNING: could not write standard output: File too large\n");
  EXPECT_EQ(run.status, 10);
}

// The sample party with each member's health at its maximum.
Bytes healedGame() {
  std::array<fixtures::Member, 4> party = fixtures::sampleParty();
  for (fixtures::Member& member : party) member.stats[0] = member.stats[1];
  return fixtures::buildSavedGame(party, kPartyBit, 2048, 7);
}

const std::string kHealedChanges =
    "slot 0: A 41 -> 88\nslot 1: A 95 -> 120\nslot 2: A 23 -> 70\nslot 3: A 60 -> 64\n";

// The --json document of the sample with every health at its maximum.
std::string healedDocument(const std::string& json) {
  Json party = parsed(json);
  for (Json& member : party["members"]) member["stats"]["health"] = member["stats"]["health_max"];
  return party.dump(2) + "\n";
}

struct FileStamp {
  ino_t inode;
  timespec modified;
};
FileStamp stampOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_ino, info.st_mtim};
}
bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

TEST(Apply, TheJsonOutputUnchangedWritesNothing) {
  TempDir dir;
  Bytes game = sampleGame();
  writeFileBytes(dir.file("game.sav"), game);
  std::string json = runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out;
  writeFileText(dir.file("party.json"), json);
  FileStamp before = stampOf(dir.file("game.sav"));
  const std::pair<std::string, std::string> cases[] = {{"party.json", ""}, {"-", json}};
  for (const auto& [document, input] : cases) {
    SCOPED_TRACE(document);
    RunResult run = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", document}, input);
    EXPECT_EQ(run.out, "No changes\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
  EXPECT_TRUE(stampOf(dir.file("game.sav")) == before);
  EXPECT_EQ(dir.list(), (Names{"game.sav", "party.json"}));
}

// The line of the manual page, run by the shell; the documents' lines run
// as written in tests/documents_test.sh.
TEST(Apply, TheJqLineHealsTheParty) {
  const std::string line =
      "tavrin --json game.sav elskar | jq '.members[].stats |= (.health = .health_max)' | "
      "tavrin --apply game.sav elskar -";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  RunResult run = runShell(dir.path(), line);
  EXPECT_EQ(run.out, kHealedChanges);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), healedGame());
  EXPECT_EQ(readFileBytes(dir.file("game.bak")), sampleGame());
  EXPECT_EQ(dir.list(), (Names{"game.bak", "game.sav"}));
  // The programs the shell started kept their copy where every run of the
  // tests keeps it, never in the tester's own history.
  std::string stem = std::filesystem::canonical(dir.path()).string() + "/game.sav.";
  std::replace(stem.begin(), stem.end(), '/', '%');
  Names copies = TempDir::listOf(testing_support::historyFolderOfRuns());
  // Beside the copy, the records of where the party is: of the save, of the copy.
  EXPECT_EQ(std::count_if(copies.begin(), copies.end(),
                          [&](const std::string& name) {
                            return name.rfind(stem, 0) == 0 && !name.ends_with(".party") &&
                                   !name.ends_with("last-save");
                          }),
            1);
}

// A dry run that succeeds says that nothing was written, on standard error
// so that the listing stays as a real run prints it; one that fails gives
// its error alone.
TEST(Apply, ADryRunListsTheChangesAndWritesNothing) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  std::string party = runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out;
  const struct {
    std::string document, out, err;
    int status;
  } cases[] = {
      {healedDocument(party), kHealedChanges, "NOTE: dry run; nothing was written\n", 0},
      {party, "No changes\n", "NOTE: dry run; nothing was written\n", 0},
      {"{}", "", "ERROR: cannot apply 'standard input': missing key \"format\"\n", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    RunResult run =
        runTavrin(dir.path(), {"--apply", "game.sav", "elskar", "-", "--dry-run"}, c.document);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), sampleGame());
  EXPECT_EQ(dir.list(), Names{"game.sav"});
}

TEST(Apply, ABadDocumentChangesNothingAndSaysWhy) {
  TempDir dir;
  Bytes game = sampleGame();
  writeFileBytes(dir.file("game.sav"), game);
  Json party = parsed(healedDocument(runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out));
  party["members"][2]["stats"]["mana_max"] = 1024;  // the members before it are good
  const std::string bad = party.dump(2);
  writeFileText(dir.file("bad.json"), bad);
  const std::string healed =
      healedDocument(runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out);
  Json spoilt = parsed(healed);
  spoilt["members"][1]["bit"] = -1;
  const std::string wrongBit = spoilt.dump();
  writeFileText(dir.file("elskar.json"), party["members"][0].dump());
  writeFileText(dir.file("big.json"), std::string(4 * 65536 + 1, ' '));
  std::filesystem::create_directory(dir.file("folder"));
  const std::string kSlot2 = "slot 2: \"stats.mana_max\" is outside 0 to 1023\n";
  const struct {
    std::string document;
    std::string input;
    std::string err;
  } cases[] = {
      {"bad.json", "", "ERROR: cannot apply 'bad.json': " + kSlot2},
      {"-", bad, "ERROR: cannot apply 'standard input': " + kSlot2},
      {"missing.json", "", "ERROR: cannot apply 'missing.json': No such file or directory\n"},
      {"folder", "", "ERROR: cannot apply 'folder': Is a directory\n"},
      {"big.json", "", "ERROR: cannot apply 'big.json': larger than 262144 bytes\n"},
      {"-", std::string(4 * 65536 + 1, ' '),
       "ERROR: cannot apply 'standard input': larger than 262144 bytes\n"},
      {"-", "", "ERROR: cannot apply 'standard input': not valid JSON at line 1, column 1\n"},
      {"elskar.json", "",
       "ERROR: cannot apply 'elskar.json': a single member; --apply takes a whole party\n"},
      {"-", healed + std::string("\0{}", 3),
       "ERROR: cannot apply 'standard input': not valid JSON at line " +
           std::to_string(std::count(healed.begin(), healed.end(), '\n') + 1) + ", column 1\n"},
      {"-", wrongBit, "ERROR: cannot apply 'standard input': \"members[1].bit\" is negative\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document + " " + c.err);
    RunResult run = runTavrin(dir.path(), {"--apply", "game.sav", "elskar", c.document}, c.input);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 10);
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
  EXPECT_EQ(dir.list(), (Names{"bad.json", "big.json", "elskar.json", "folder", "game.sav"}));
}

// The command lines and saved games that stop --apply before it writes
// are cases of tests/cases/party_documents.test.

// Whether `pid` is blocked in the system call `number` on descriptor `fd`.
bool blockedIn(pid_t pid, long number, int fd) {
  std::string call = readFileText("/proc/" + std::to_string(pid) + "/syscall");
  return call.starts_with(std::to_string(number) + " 0x" + std::to_string(fd) + " ");
}
bool writingToStandardOutput(pid_t pid) { return blockedIn(pid, SYS_write, 1); }
bool readingStandardInput(pid_t pid) { return blockedIn(pid, SYS_read, 0); }

// The run is held in its write of the changes by a full pipe while another
// program replaces the saved game; then it must not write over that.
TEST(Apply, ASavedGameChangedSinceTheLoadIsNotWrittenOver) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  writeFileText(dir.file("healed.json"),
                healedDocument(runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, 'x');
  while (write(ends[1], block.data(), block.size()) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  RunOptions options;
  options.outputFd = ends[1];
  pid_t child = testing_support::startTavrin(dir.path(), {"--apply", "game.sav", "elskar", "healed.json"},
                                             "/dev/null", "", dir.file("err"), options);
  close(ends[1]);
  for (int tries = 0; tries < 1000 && !writingToStandardOutput(child); ++tries) usleep(10000);
  ASSERT_TRUE(writingToStandardOutput(child));
  Bytes other = otherGame();
  writeFileBytes(dir.file("other.sav"), other);
  ASSERT_EQ(rename(dir.file("other.sav").c_str(), dir.file("game.sav").c_str()), 0);
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(out.ends_with(kHealedChanges));
  EXPECT_EQ(readFileText(dir.file("err")),
            "ERROR: cannot apply 'healed.json': saved game file 'game.sav' has changed since it "
            "was loaded\n");
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), other);
  EXPECT_EQ(dir.list(), (Names{"err", "game.sav", "healed.json"}));
}

// In a pipeline the document comes only once --json and jq are done; the
// game may save meanwhile. The saved game is loaded before the document is
// read, so that such a save is not written over.
TEST(Apply, ASavedGameChangedWhileTheDocumentIsReadIsNotWrittenOver) {
  TempDir dir;
  TempDir io;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  const std::string healed =
      healedDocument(runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out);
  std::array<fixtures::Member, 4> played = fixtures::sampleParty();
  played[1].stats[0] = 7;  // the game's own save, while the document is on its way
  const Bytes other = fixtures::buildSavedGame(played, kPartyBit, 2048, 7);
  ASSERT_EQ(mkfifo(io.file("document").c_str(), 0600), 0);
  pid_t child = testing_support::startTavrin(dir.path(), {"--apply", "game.sav", "elskar", "-"},
                                             io.file("document"), io.file("out"), io.file("err"));
  int document = open(io.file("document").c_str(), O_WRONLY);
  ASSERT_GE(document, 0);
  for (int tries = 0; tries < 1000 && !readingStandardInput(child); ++tries) usleep(10000);
  ASSERT_TRUE(readingStandardInput(child));
  writeFileBytes(dir.file("other.sav"), other);
  ASSERT_EQ(rename(dir.file("other.sav").c_str(), dir.file("game.sav").c_str()), 0);
  ASSERT_EQ(write(document, healed.data(), healed.size()), static_cast<ssize_t>(healed.size()));
  close(document);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(readFileText(io.file("out")), kHealedChanges);
  EXPECT_EQ(readFileText(io.file("err")),
            "ERROR: cannot apply 'standard input': saved game file 'game.sav' has changed since "
            "it was loaded\n");
  EXPECT_EQ(WEXITSTATUS(status), 10);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), other);
  EXPECT_EQ(dir.list(), Names{"game.sav"});
}

TEST(ExportImport, ARoundTripGivesTheSavedGameBackByteForByte) {
  TempDir dir;
  Bytes game = sampleGame();
  writeFileBytes(dir.file("game.sav"), game);
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"},
                            "EXPORT elskar.json\nIMPORT elskar.json\nNEXT\n"
                            "export  Brynna Stonehand.JSON \t\nimport Brynna Stonehand.JSON\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(statusLines(run.out),
            (Names{"Exported to 'elskar.json'", "Imported 'elskar.json'", "",
                   "Exported to 'Brynna Stonehand.JSON'", "Imported 'Brynna Stonehand.JSON'"}));
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
  EXPECT_EQ(dir.list(), (Names{"Brynna Stonehand.JSON", "elskar.json", "game.bak", "game.sav"}));
  // The exported member is the member of the party document.
  Json party = parsed(runTavrin(dir.path(), {"--json", "game.sav", "ELSKAR"}).out);
  for (std::size_t slot = 0; slot < 2; ++slot) {
    Json member = party["members"][slot];
    member.erase("slot");
    member.erase("bit");
    std::string file = slot == 0 ? "elskar.json" : "Brynna Stonehand.JSON";
    std::string text = readFileText(dir.file(file));
    EXPECT_EQ(text, member.dump(2) + "\n") << file;
  }
}

TEST(ExportImport, ExportWritesTheStatsAsTheSavedGameWillKeepThem) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "A=1025\nG=300\nEXPORT x.json\nABORT\n");
  EXPECT_EQ(run.status, 0);
  Json member = parsed(readFileText(dir.file("x.json")));
  EXPECT_EQ(member["stats"]["health"], 1);
  EXPECT_EQ(member["stats"]["strength"], 44);
  EXPECT_EQ(member["stats"]["health_max"], 88);
}

TEST(ExportImport, CopiesAMemberIntoAnotherSavedGame) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("old"));
  std::filesystem::create_directory(dir.file("new"));
  Bytes source = sampleGame();
  Bytes target = otherGame();
  writeFileBytes(dir.file("old/game.sav"), source);
  writeFileBytes(dir.file("new/other.sav"), target);
  // Relative names are taken from the folder the editor was started in.
  RunResult exported =
      runTavrin(dir.path(), {"old/game.sav", "ELSKAR"}, "EXPORT elskar.json\nABORT\n");
  EXPECT_EQ(statusLines(exported.out), Names{"Exported to 'elskar.json'"});
  RunResult imported =
      runTavrin(dir.path(), {"new/other.sav", "HALVAR"}, "NEXT\nNEXT\nIMPORT elskar.json\nQUIT\n");
  EXPECT_EQ(imported.err, "");
  EXPECT_EQ(imported.status, 0);
  EXPECT_NE(imported.out.find("Imported 'elskar.json'\n\tELSKAR THE WANDERER"), std::string::npos);

  std::string before = bitTextOf(target);
  std::string after = bitTextOf(readFileBytes(dir.file("new/other.sav")));
  ASSERT_EQ(after.size(), before.size());
  auto slot2 = static_cast<std::size_t>(kOtherPartyBit + 2 * kRecordBits);
  auto record = static_cast<std::size_t>(kRecordBits);
  EXPECT_EQ(after.substr(slot2, record),
            bitTextOf(source).substr(static_cast<std::size_t>(kPartyBit), record));
  EXPECT_EQ(after.substr(0, slot2), before.substr(0, slot2));
  EXPECT_EQ(after.substr(slot2 + record), before.substr(slot2 + record));
  EXPECT_EQ(readFileBytes(dir.file("new/other.bak")), target);
  EXPECT_EQ(readFileBytes(dir.file("old/game.sav")), source);
}

TEST(ExportImport, FailuresChangeNothingAndLeaveNoFileBehind) {
  TempDir dir;
  Bytes game = sampleGame();
  writeFileBytes(dir.file("game.sav"), game);
  writeFileText(dir.file("party.json"), runTavrin(dir.path(), {"--json", "game.sav", "ELSKAR"}).out);
  writeFileText(dir.file("hello.json"), "hello");
  std::filesystem::create_directory(dir.file("folder"));
  ASSERT_EQ(symlink("game.sav", dir.file("link.json").c_str()), 0);
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"},
                            "A=7\nIMPORT missing.json\nIMPORT hello.json\nIMPORT party.json\n"
                            "IMPORT\nIMPORT folder\nEXPORT\nEXPORT game.sav\nEXPORT ./game.sav\n"
                            "EXPORT link.json\nEXPORT folder\nEXPORT none/x.json\nA=41\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(statusLines(run.out),
            (Names{"",
                   "ERROR: cannot import 'missing.json': No such file or directory",
                   "ERROR: cannot import 'hello.json': not valid JSON at line 1, column 1",
                   "ERROR: cannot import 'party.json': a whole party; IMPORT takes one member",
                   "ERROR: cannot import '': no file name given",
                   "ERROR: cannot import 'folder': Is a directory",
                   "ERROR: cannot export to '': no file name given",
                   "ERROR: cannot export to 'game.sav': that is the saved game being edited",
                   "ERROR: cannot export to './game.sav': that is the saved game being edited",
                   "ERROR: cannot export to 'link.json': that is the saved game being edited",
                   "ERROR: cannot export to 'folder': not a regular file",
                   "ERROR: cannot export to 'none/x.json': No such file or directory", ""}));
  // Health stayed 7 through every failed IMPORT: the screen before A=41 shows it.
  EXPECT_NE(run.out.find("No such file or directory\n\tELSKAR THE WANDERER            \n"
                         "A/B>\tHealth:       7/ 88"),
            std::string::npos);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
  EXPECT_EQ(dir.list(),
            (Names{"folder", "game.bak", "game.sav", "hello.json", "link.json", "party.json"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
}

TEST(ExportImport, ExportReplacesOnlyAFileOrALinkAndAFileKeepsItsOwner) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  std::filesystem::create_directory(dir.file("folder"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(testing_support::makeSocketAt(dir.file("socket")));
  bool device = mknod(dir.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  writeFileText(dir.file("theirs.json"), "{\"format\": \"tavrin-member/1\"}");
  chmod(dir.file("theirs.json").c_str(), 0604);
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dir.file("theirs.json").c_str(), 65534, 65534), 0);
  }
  std::vector<std::string> refused = {"folder", "folder/", "fifo", "socket"};
  if (device) refused.push_back("device");
  std::string script;
  Names expected;
  for (const std::string& name : refused) {
    script += "EXPORT " + name + "\n";
    expected.push_back("ERROR: cannot export to '" + name + "': not a regular file");
  }
  RunResult run =
      runTavrin(dir.path(), {"game.sav", "ELSKAR"}, script + "EXPORT theirs.json\nABORT\n");
  expected.push_back("Exported to 'theirs.json'");
  EXPECT_EQ(statusLines(run.out), expected);
  EXPECT_EQ(run.status, 0);
  const std::pair<const char*, mode_t> kinds[] = {
      {"folder", S_IFDIR}, {"fifo", S_IFIFO}, {"socket", S_IFSOCK}, {"device", S_IFCHR}};
  for (const auto& [name, kind] : kinds) {
    struct stat info;
    if (lstat(dir.file(name).c_str(), &info) != 0) continue;
    EXPECT_EQ(info.st_mode & S_IFMT, kind) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
  struct stat info;
  ASSERT_EQ(stat(dir.file("theirs.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode, S_IFREG | 0604);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);  // root's EXPORT does not take it over
    EXPECT_EQ(info.st_gid, 65534u);
  }
  EXPECT_EQ(parsed(readFileText(dir.file("theirs.json")))["first_name"], "ELSKAR");
  EXPECT_EQ(dir.list().size(), device ? 6u : 5u);
}

// EXPORT replaces a file that holds a member document, whatever its values,
// and nothing else: another saved game under its name stays as it was.
TEST(ExportImport, ExportReplacesOnlyAMemberDocument) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  const std::string member = "{\"format\": \"tavrin-member/1\"}";
  const Bytes other = otherGame();
  const struct {
    const char* name;
    std::string contents;
    bool replaced;
  } cases[] = {
      {"other.sav", std::string(other.begin(), other.end()), false},
      {"party.json", runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out, false},
      {"hello.txt", "hello", false},
      {"empty.json", "", false},
      {"array.json", "[\"tavrin-member/1\"]", false},
      {"later.json", "{\"format\": \"tavrin-member/2\"}", false},
      {"number.json", "{\"format\": 1}", false},
      {"twice.json", "{\"format\": \"tavrin-member/1\", \"format\": \"x\"}", false},
      {"big.json", member + std::string(65536, ' '), false},
      {"bare.json", member, true},
      {"odd.json", "{\"format\": \"tavrin-member/1\", \"first_name\": 5}\n", true},
  };
  std::string script;
  Names expected;
  for (const auto& c : cases) {
    writeFileText(dir.file(c.name), c.contents);
    script += std::string("EXPORT ") + c.name + "\n";
    expected.push_back(c.replaced ? std::string("Exported to '") + c.name + "'"
                                  : std::string("ERROR: cannot export to '") + c.name +
                                        "': not a member document");
  }
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, script + "ABORT\n");
  EXPECT_EQ(statusLines(run.out), expected);
  EXPECT_EQ(run.err, "WARNING: exiting due to ABORT, changes not saved\n");
  EXPECT_EQ(run.status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.replaced)
      EXPECT_EQ(parsed(readFileText(dir.file(c.name)))["first_name"], "ELSKAR");
    else
      EXPECT_EQ(readFileText(dir.file(c.name)), c.contents);
  }
  EXPECT_EQ(dir.list().size(), std::size(cases) + 1);
}

// In a folder that everyone may write to, without the sticky bit: the
// rename would need only the folder, but EXPORT asks what an open for
// writing asks, after the read of what stands there.
TEST(ExportImport, ExportOverAFileTheUserMayNotWriteIsRefusedNeedsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "runs only as root, who can make files of another owner";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  writeFileBytes(dir.file("game.sav"), sampleGame());
  chmod(dir.file("game.sav").c_str(), 0644);
  mkdir(dir.file("shared").c_str(), 0777);
  chmod(dir.file("shared").c_str(), 0777);
  const std::string member = "{\"format\": \"tavrin-member/1\"}";
  const std::string longName = "shared/" + std::string(70, 'n') + ".json";
  auto refusal = [](const std::string& name) {
    return "ERROR: cannot export to '" + name + "': Permission denied";
  };
  const struct {
    std::string name;
    std::string contents;
    mode_t mode;
    uid_t owner;
    std::string status;
  } cases[] = {
      // Another user's file, and one that its owner made read-only.
      {"shared/theirs.json", member, 0644, 0, refusal("shared/theirs.json")},
      {"shared/mine.json", member, 0444, 65534, refusal("shared/mine.json")},
      {longName, member, 0444, 65534, refusal(longName).substr(0, 79)},
      // Not a member document, but its read fails first.
      {"shared/unread.json", "hello", 0200, 65534, refusal("shared/unread.json")},
      {"shared/hers.json", member, 0644, 65534, "Exported to 'shared/hers.json'"},
  };
  std::string script;
  Names expected;
  for (const auto& c : cases) {
    writeFileText(dir.file(c.name), c.contents);
    chmod(dir.file(c.name).c_str(), c.mode);
    ASSERT_EQ(chown(dir.file(c.name).c_str(), c.owner, c.owner), 0);
    script += "EXPORT " + c.name + "\n";
    expected.push_back(c.status);
  }
  RunOptions asNobody;
  asNobody.unprivileged = true;
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, script + "ABORT\n", asNobody);
  EXPECT_EQ(statusLines(run.out), expected);
  EXPECT_EQ(run.err, "WARNING: exiting due to ABORT, changes not saved\n");
  EXPECT_EQ(run.status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat info;
    ASSERT_EQ(stat(dir.file(c.name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode, S_IFREG | c.mode);
    EXPECT_EQ(info.st_uid, c.owner);
    if (c.status.find("Exported") == 0)
      EXPECT_EQ(parsed(readFileText(dir.file(c.name)))["first_name"], "ELSKAR");
    else
      EXPECT_EQ(readFileText(dir.file(c.name)), c.contents);
  }
  EXPECT_EQ(TempDir::listOf(dir.file("shared")).size(), std::size(cases));
}

TEST(ExportImport, AnImportIsOneStepForUndoAndChangesSeeIt) {
  TempDir dir;
  Bytes game = sampleGame();
  writeFileBytes(dir.file("game.sav"), game);
  RunResult run = runTavrin(dir.path(), {"game.sav", "ELSKAR"},
                            "NEXT\nEXPORT brynna.json\nPREV\nA=1\nIMPORT  brynna.json \nCHANGES\n"
                            "UNDO\nCHANGES\nUNDO\nCHANGES\nQUIT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> status = statusLines(run.out);
  ASSERT_EQ(status.size(), 10u);
  EXPECT_EQ(status[4], "Imported 'brynna.json'");
  EXPECT_EQ(status[6], "Undone: IMPORT brynna.json");
  EXPECT_EQ(status[8], "Undone: A=1");
  // After the import the whole record differs: the names first, the tail last.
  const std::string imported = std::string(kPromptText) +
                               "slot 0: first \"ELSKAR\" -> \"BRYNNA\", "
                               "second \"THE WANDERER\" -> \"STONEHAND\", A 41 -> 95, B 88 -> 120";
  std::size_t listed = run.out.find(imported);
  ASSERT_NE(listed, std::string::npos);
  std::size_t lineEnd = run.out.find('\n', listed + 8);
  EXPECT_TRUE(run.out.substr(0, lineEnd).ends_with(", tail changed"));
  // A group with more than four bits changed is one item.
  EXPECT_NE(run.out.substr(listed, lineEnd - listed)
                .find(", S: 13 bits changed, T: 11 bits changed, U: 31 bits changed, V1 0 -> 1, "
                      "W: 36 bits changed, "),
            std::string::npos);
  EXPECT_NE(run.out.find(std::string(kPromptText) + "slot 0: A 41 -> 1\n"), std::string::npos);
  EXPECT_NE(run.out.find(std::string(kPromptText) + "No changes\n"), std::string::npos);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), game);
}

}  // namespace
