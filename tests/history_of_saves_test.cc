// The history of saves, end to end with the real tavrin: each save keeps
// the file as it was in the history folder, the newest ten of them stay, a
// copy that cannot be made leaves the save standing, and --backups lists
// the copies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>

#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/screen_lines.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

namespace {

constexpr int64_t kPartyBit = 8 * 500 + 6;

using fixtures::gameWithHealth;
constexpr fixtures::SampleGame kGame{2048, kPartyBit, 9};

// A run whose state folder is `state`.
RunOptions inState(const std::string& state, bool unprivileged = false) {
  RunOptions options;
  options.environment = {"XDG_STATE_HOME=" + state};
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
// `stem`, or one of a copy.
bool isPlaceRecord(const std::string& name, const std::string& stem) {
  const std::string copyRecord = ".party";
  return name == stem + ".last-save" ||
         (name.size() > copyRecord.size() &&
          name.compare(name.size() - copyRecord.size(), copyRecord.size(), copyRecord) == 0);
}

// The copies of the saved game at `realPath` in `history`, newest first,
// after checking that every other name there is such a copy made between
// `earliest` and `latest`: the real path with '/' as '%', '.', the time,
// and a number for a second copy within one second; or a record of where
// the party is, which belongs to the saved game or to one of its copies.
Names copiesIn(const std::string& history, const std::string& realPath,
               const std::string& earliest, const std::string& latest) {
  std::string stem = std::regex_replace(realPath, std::regex("/"), "%");
  std::regex copyName("([0-9]{8}T[0-9]{6}Z)(\\.([1-9][0-9]*))?");
  std::vector<std::pair<std::pair<std::string, int>, std::string>> found;
  const Names names = TempDir::listOf(history);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (isPlaceRecord(name, stem)) {
      std::string copy = name.substr(0, name.size() - std::string(".party").size());
      EXPECT_TRUE(name == stem + ".last-save" || std::count(names.begin(), names.end(), copy) == 1);
      continue;
    }
    std::smatch parts;
    std::string rest = name.substr(0, stem.size() + 1) == stem + "." ? name.substr(stem.size() + 1) : "";
    EXPECT_TRUE(std::regex_match(rest, parts, copyName));
    EXPECT_LE(earliest, parts.str(1));
    EXPECT_GE(latest, parts.str(1));
    int number = parts[3].matched ? std::stoi(parts.str(3)) : 0;
    found.push_back({{parts.str(1), number}, history + "/" + name});
  }
  std::sort(found.rbegin(), found.rend());
  Names paths;
  for (const auto& copy : found) paths.push_back(copy.second);
  return paths;
}

std::vector<Bytes> contentsOf(const Names& paths) {
  std::vector<Bytes> contents;
  for (const std::string& path : paths) contents.push_back(readFileBytes(path));
  return contents;
}

std::string edit(int32_t health) { return "A=" + std::to_string(health) + "\nQUIT\n"; }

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
  std::string listed;
  for (const std::string& copy : copies) listed += copy + "\n";
  for (const char* name : {"game.sav", "link.sav"}) {
    RunResult run = runTavrin(dir.path(), {"--backups", name}, "", inState(state.path()));
    EXPECT_EQ(run.out, listed) << name;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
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
  // Each copy's record goes with it: the ten kept, the saved game's own.
  EXPECT_EQ(TempDir::listOf(history).size(), 2 * copies.size() + 1);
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
       [](const TempDir& state) { chmod(state.path().c_str(), 0755); }, true, "Permission denied"},
      {"a history folder the user may not write to", "games",
       [](const TempDir& state) {
         mkdir(state.file("tavrin").c_str(), 0700);
         mkdir(state.file("tavrin/backups").c_str(), 0500);
         chown(state.file("tavrin").c_str(), 65534, 65534);
         chown(state.file("tavrin/backups").c_str(), 65534, 65534);
         chmod(state.path().c_str(), 0755);
       },
       true, "Permission denied"},
      {"a file in the way", "games",
       [](const TempDir& state) { testing_support::writeFileText(state.file("tavrin"), "x"); },
       false, "Not a directory"},
      {"a '%' in the real path", "50%", [](const TempDir&) {}, false,
       "the saved game's real path holds a '%'"},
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
    RunResult listed = runTavrin(dir.path(), {"--backups", game}, "", inState(state.path()));
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.status, 0);
  }
}

TEST(History, BackupsFailsAsTheLoadDoes) {
  TempDir dir, state;
  writeFileBytes(dir.file("game.sav"), gameWithHealth(kGame, 41));
  mkdir(dir.file("folder.sav").c_str(), 0755);
  const std::string usage =
      "\nUSAGE: tavrin <filename> <charname> [scriptname]\n\nParams:\n"
      "  filename -   path to Velmoor saved game file\n"
      "  charname -   the first name of the first character in\n"
      "               in your party (the one in the top left corner)\n"
      "  scriptname - file to take commands from instead of keyboard\n\n";
  struct Case {
    Names args;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"--backups", "game.sav"}, "", 0},  // no copies yet, nor a history folder
      {{"--backups", "missing.sav"}, "ERROR: Could not open saved game file 'missing.sav'\n", 10},
      {{"--backups", "folder.sav"}, "ERROR: Could not open saved game file 'folder.sav'\n", 10},
      {{"--backups"}, usage, 10},
      {{"--backups", "game.sav", "ELSKAR"}, usage, 10},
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
  EXPECT_NE(help.find("\n       tavrin --backups <filename>\n"), std::string::npos);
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
