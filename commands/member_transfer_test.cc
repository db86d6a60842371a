/*
 * Runs the export and import handlers against real files in a temporary folder and checks the
 * status line, the files left behind and the member afterwards. Editing supplies the state, party
 * and working stats that a CommandTurn refers to, and each test drives the handlers through it.
 * Failures are checked as closely as successes: a refused command must leave the folder and the
 * member as they were.
 */
#include "commands/member_transfer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "documents/member_document.h"
#include "edits/stat_table.h"
#include "tests/record_fixture.h"
#include "tests/test_support.h"

using testing_support::readFileText;
using testing_support::TempDir;
using testing_support::writeFileText;
using Names = std::vector<std::string>;

namespace {

// One edit loop's view of a member, as the handlers get it.
struct Editing {
  testing_support::CapturedStream out;
  testing_support::CapturedStream err;
  RunState state{.input = {stdin}, .keyboard = stdin, .out = out.get(), .err = err.get()};
  // The order of these fields matters: record refers into party and stats is computed from record,
  // so each must be initialized after the one it needs.
  PartyEdit party = startedParty();
  CharacterRecord& record = party.party.slots[0];
  StatTable stats = statsOf(record);
  std::string statusLine;
  std::string typed;

  // The slots are filled before startPartyEdit, which takes the party it finds as the one that was
  // loaded.
  static PartyEdit startedParty() {
    PartyEdit edit;
    for (CharacterRecord& member : edit.party.slots) member = testing_support::testRecord();
    startPartyEdit(edit);
    return edit;
  }
  CommandTurn turn() { return {state, party, record, stats, statusLine, {}, typed}; }
  // Carries out `line` as typed with `handler` and returns the status line.
  std::string run(EditResult (*handler)(CommandTurn&, std::string_view), const std::string& line) {
    typed = line;
    CommandTurn turn{state, party, record, stats, statusLine, {}, typed};
    // The handlers return kStay on failure too, so only the status line tells the two results
    // apart.
    EXPECT_EQ(handler(turn, ""), EditResult{EditOutcome::kStay}) << line;
    return statusLine;
  }
  // Lays the working stats over a copy, so a test can compare unsaved stat edits without changing
  // the record.
  CharacterRecord shown() const {
    CharacterRecord member = record;
    storeStats(stats, member);
    return member;
  }
};

// Compares the raw bytes, so a difference in any field counts, even one that the screen does not
// show.
bool sameRecord(const CharacterRecord& a, const CharacterRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MemberTransfer, TheFileNameIsTheRestOfTheLineAsTyped) {
  const std::pair<const char*, const char*> cases[] = {
      {"EXPORT a.json", "a.json"},
      {"export   My Member.JSON \t ", "My Member.JSON"},
      {"IMPORT \t../saves/x", "../saves/x"},
      {"EXPORT", ""},
      {"EXPORT    \t", ""},
      {"EXPORT\ta.json", ""},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(transferFileName(line), name) << line;
}

TEST(MemberTransfer, ExportWritesTheMemberAsShownAndImportTakesItWhole) {
  TempDir dir;
  Editing from;
  // 1025 is 1024 + 1, and the saved value is the 1 that remains.
  from.stats.values[0] = 1025;  // health as it stands, not as loaded; the file keeps 1
  std::string file = dir.file("Tovik.json");
  EXPECT_EQ(from.run(exportMember, "export  " + file + " "), "Exported to '" + file + "'");
  EXPECT_EQ(readFileText(file), memberDocument(from.shown()));
  EXPECT_EQ(dir.list(), Names{"Tovik.json"});

  Editing to;
  // The target differs from the exported member in name, stats and bits, so a field that the
  // import left behind would show up.
  to.record = testing_support::testRecord({.firstName = "BRYNNA", .firstStat = 50, .bitPeriod = 2});
  to.stats = statsOf(to.record);
  // An edit present only in the working stats; the undo step must carry it as well, which the
  // comparison with before checks.
  to.stats.values[3] = 4000;
  CharacterRecord before = to.shown();
  to.typed = "IMPORT " + file;
  CommandTurn turn = to.turn();
  // Called directly rather than through importMember, because the returned step is needed for the
  // checks below.
  std::optional<UndoStep> step = importMemberFrom(turn, file);
  EXPECT_EQ(to.statusLine, "Imported '" + file + "'");
  ASSERT_TRUE(step && step->oldMember);
  EXPECT_EQ(stepLine(*step), ("IMPORT " + file).substr(0, kUndoLineCharacters));
  EXPECT_TRUE(sameRecord(*step->oldMember, before));
  CharacterRecord expected = from.shown();
  // from still holds 1025 in its working stats, so the expected member takes the value that the
  // file kept.
  expected.health = 1;
  EXPECT_TRUE(sameRecord(to.shown(), expected));
  EXPECT_EQ(to.stats.values[0], 1);
}

TEST(MemberTransfer, ExportNeverReplacesTheSavedGame) {
  TempDir dir;
  Editing editing;
  std::string game = dir.file("game.sav");
  writeFileText(game, "saved game");
  editing.state.savePath = game;
  editing.state.savedGame = fileIdOf(game);
  // The link's target is relative and resolves from the link's own folder, so it reaches game.sav
  // beside it.
  ASSERT_EQ(symlink("game.sav", dir.file("link.json").c_str()), 0);
  // A hard link shares no path with the saved game, so comparing names could not find it; the
  // file's identity has to.
  ASSERT_EQ(link(game.c_str(), dir.file("hard.json").c_str()), 0);
  for (const std::string& name :
       {game, dir.path() + "/./game.sav", dir.file("link.json"), dir.file("hard.json")}) {
    EXPECT_EQ(editing.run(exportMember, "EXPORT " + name),
              ("ERROR: cannot export to '" + name + "': that is the saved game being edited")
                  .substr(0, kMaxStatusLine));
  }
  EXPECT_EQ(readFileText(game), "saved game");
  // The listing also shows that no temporary file stayed behind and that both links are still
  // there.
  EXPECT_EQ(dir.list(), (Names{"game.sav", "hard.json", "link.json"}));
}

TEST(MemberTransfer, FailedExportsLeaveNoFileBehind) {
  TempDir dir;
  Editing editing;
  mkdir(dir.file("folder").c_str(), 0755);
  const std::pair<std::string, std::string> cases[] = {
      {"", "no file name given"},
      {dir.file("missing/x.json"), "No such file or directory"},
      {dir.file("folder"), "not a regular file"},
  };
  for (const auto& [name, cause] : cases) {
    std::string status = editing.run(exportMember, "EXPORT " + name);
    // The expected text is cut like the status line, since the temporary folder's path may make it
    // too long.
    EXPECT_EQ(status, ("ERROR: cannot export to '" + name + "': " + cause).substr(0, kMaxStatusLine));
    EXPECT_NE(status.find("ERROR: cannot export to '"), std::string::npos);
  }
  EXPECT_EQ(dir.list(), Names{"folder"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
}

TEST(MemberTransfer, FailedImportsLeaveTheMemberAsItWas) {
  TempDir dir;
  mkdir(dir.file("folder").c_str(), 0755);
  // Opening a FIFO to read normally waits for a writer, so an import that did so would hang here
  // instead of failing.
  mkfifo(dir.file("fifo").c_str(), 0600);
  // One byte over the limit, the smallest size that must be refused.
  writeFileText(dir.file("big.json"), std::string(kMaxMemberDocument + 1, ' '));
  // The format is right but the member's keys are absent, so this gets past the format check and
  // fails on the first missing key.
  writeFileText(dir.file("bad.json"), "{\"format\": \"tavrin-member/1\"}");
  const std::pair<std::string, std::string> cases[] = {
      {"", "no file name given"},
      {"missing.json", "No such file or directory"},
      {"folder", "Is a directory"},
      {"fifo", "not a regular file"},
      {"big.json", "larger than 65536 bytes"},
      {"bad.json", "missing key \"first_name\""},
  };
  for (const auto& [name, cause] : cases) {
    Editing editing;
    // An unsaved stat edit, which a failed import must not reset to the record's value.
    editing.stats.values[0] = 77;
    CharacterRecord before = editing.shown();
    // The empty name stays empty; joined to the folder it would name the folder itself and test
    // another failure.
    std::string path = name.empty() ? "" : dir.file(name);
    CommandTurn turn = editing.turn();
    EXPECT_FALSE(importMemberFrom(turn, path)) << name;
    EXPECT_EQ(editing.statusLine,
              ("ERROR: cannot import '" + path + "': " + cause).substr(0, kMaxStatusLine));
    EXPECT_TRUE(sameRecord(editing.shown(), before)) << name;
  }
}

TEST(MemberTransfer, LongNamesAreCutToTheStatusLine) {
  TempDir dir;
  Editing editing;
  std::string name = dir.file(std::string(120, 'n') + ".json");
  // The file name alone has 125 characters. The expected text leaves out the closing quote, so it
  // matches only because the cut falls before the end of the name.
  EXPECT_EQ(editing.run(exportMember, "EXPORT " + name),
            ("Exported to '" + name).substr(0, kMaxStatusLine));
  // The added x names a file that does not exist, so the import fails, and the cut drops the cause
  // along with the end of the name.
  EXPECT_EQ(editing.run(importMember, "IMPORT " + name + "x"),
            ("ERROR: cannot import '" + name).substr(0, kMaxStatusLine));
}

}  // namespace
