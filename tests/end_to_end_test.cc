// Runs the real tavrin on saved games and scripts made here, and compares
// standard output, standard error, the exit status and the files left
// behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/case_file.h"
#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

using end_to_end::kBanner;
using end_to_end::kUsage;
using testing_support::kPrompt;

// The second name is padded to 24 columns and the numbers are right-aligned. Tests cut and replace
// parts of this text by exact match, so its blanks matter.
const std::string kLeaderScreen =
    "\n"
    "\tELSKAR THE WANDERER            \n"
    "A/B>\tHealth:      41/ 88\n"
    "C/D>\tStamina:    512/730\n"
    "E/F>\tMana:         9/ 40\n"
    "G/H>\tStrength:    52/ 55\n"
    "I/J>\tDexterity:   47/ 50\n"
    "K/L>\tWisdom:      38/ 44\n"
    "M/N>\tVitality:    49/ 51\n"
    "O/P>\tAnti-Magic:  30/ 35\n"
    "Q/R>\tAnti-Fire:   25/ 40\n";

// Bit 2405 lies five bits into byte 300, so the party does not begin on a byte boundary and a
// search by whole bytes would miss it.
constexpr int64_t kPartyBit = 8 * 300 + 5;

Bytes sampleGame(int64_t partyBit = kPartyBit) { return end_to_end::sampleGameAt(partyBit); }

// A directory holding game.sav with the sample party.
struct GameDir {
  TempDir dir;
  // Kept in memory as the measure for the file after a run. It is declared before the
  // constructor's body runs, which writes it out.
  Bytes original = sampleGame();
  GameDir() { writeFileBytes(dir.file("game.sav"), original); }
  Bytes saved() const { return readFileBytes(dir.file("game.sav")); }
  // Reads the file afresh at each call, so it shows what the last run left on disk, not what the
  // screen claimed. Slots count from 0.
  fixtures::Member slot(int slot) const {
    return fixtures::readMember(saved(), kPartyBit + slot * fixtures::kRecordBits);
  }
  RunResult run(const std::vector<std::string>& args, const std::string& input = "") const {
    return runTavrin(dir.path(), args, input);
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // Replaces the first match only. `from` has to occur in the text: otherwise find gives npos and
  // replace throws std::out_of_range.
  return text.replace(text.find(from), from.size(), to);
}

bool startsWith(const std::string& text, const std::string& start) {
  // A text shorter than `start` compares unequal, so it needs no check of its own.
  return text.compare(0, start.size(), start) == 0;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(EndToEnd, QuitAtTheFirstPromptRewritesTheFileWithBackup) {
  GameDir game;
  // The name is given in lower case while the record holds ELSKAR, so the match ignores case. QUIT
  // saves even when nothing was changed, which is why a backup appears.
  RunResult run = game.run({"game.sav", "elskar"}, "QUIT\n");
  EXPECT_EQ(run.out, kBanner + kLeaderScreen + kPrompt);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(game.saved(), game.original);
  EXPECT_EQ(readFileBytes(game.dir.file("game.bak")), game.original);
  EXPECT_EQ(game.dir.list(), (Names{"game.bak", "game.sav"}));
}

TEST(EndToEnd, PreviousAndNextWrapAround) {
  GameDir game;
  // From slot 0, PREV wraps to slot 3, the first NEXT wraps back to slot 0 and the second goes on
  // to slot 1.
  RunResult run = game.run({"game.sav", "ELSKAR"}, "PREV\nNEXT\nNEXT\nQUIT\n");
  std::vector<std::string> names;
  // A line feed followed by a tab occurs where a screen's names line begins; the text from there
  // to the first blank is the first name.
  for (std::size_t at = run.out.find("\n\t"); at != std::string::npos; at = run.out.find("\n\t", at + 1))
    names.push_back(run.out.substr(at + 2, run.out.find(' ', at) - at - 2));
  EXPECT_EQ(names, (Names{"ELSKAR", "MAELIS", "ELSKAR", "BRYNNA"}));
  EXPECT_EQ(run.status, 0);
}

TEST(EndToEnd, SwapMovesWholeRecordsInTheFile) {
  GameDir game;
  // SWAP 2 trades slot 0, the one shown, with slot 2. The screen stays on slot 0, so SWAP 0 then
  // asks to trade it with itself and is refused without ending the run.
  RunResult run = game.run({"game.sav", "ELSKAR"}, "SWAP 2\nSWAP 0\nQUIT\n");
  EXPECT_EQ(run.err,
            "ERROR: can't swap one character\n"
            "NOTE: the party now begins with 'TOVIK'; open it by that name next time\n");
  EXPECT_EQ(count(run.out, "\tTOVIK QUICKFINGERS"), 2);  // after the swap, and after the refusal
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(game.slot(0).firstName, "TOVIK");
  EXPECT_EQ(game.slot(2).firstName, "ELSKAR");
  EXPECT_EQ(game.slot(2).stats, fixtures::sampleParty()[0].stats);
  // The records moved whole: swapping back gives the old file again.
  RunResult back = game.run({"game.sav", "TOVIK"}, "SWAP 2\nQUIT\n");
  EXPECT_EQ(back.err, "NOTE: the party now begins with 'ELSKAR'; open it by that name next time\n");
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(game.saved(), game.original);
}

TEST(EndToEnd, ChangesSurviveMovingBetweenSlotsAndReachTheFileOnQuit) {
  GameDir game;
  // The moves after c=1000 leave slot 1 and come back to it once, so its changed stamina is shown
  // twice: after the assignment and on the return. The run ends on slot 0, so slot 1's value has
  // to be saved while another slot is shown.
  RunResult run = game.run({"game.sav", "ELSKAR"}, "A=B\nNEXT\nc=1000\nPREV\nNEXT\nPREV\nQUIT\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Health:      88/ 88"), std::string::npos);
  EXPECT_EQ(count(run.out, "Stamina:    1000/800"), 2);
  fixtures::Member leader = game.slot(0);
  EXPECT_EQ(leader.stats[0], 88);
  EXPECT_EQ(game.slot(1).stats[2], 1000);
  EXPECT_EQ(game.slot(2).stats, fixtures::sampleParty()[2].stats);
}

TEST(EndToEnd, WideValuesAreStoredModuloTheirField) {
  GameDir game;
  // Health has 10 bits, so 1025 becomes 1025 - 1024 = 1. Strength has 8, so -1 becomes 255.
  // Stamina has 14, and B is 88, so 88 + 16383 = 16471 becomes 16471 - 16384 = 87.
  RunResult run = game.run({"game.sav", "ELSKAR"}, "A=1025\nG=-1\nC=B+16383\nQUIT\n");
  EXPECT_EQ(run.status, 0);
  fixtures::Member leader = game.slot(0);
  EXPECT_EQ(leader.stats[0], 1);
  EXPECT_EQ(leader.stats[6], 255);
  EXPECT_EQ(leader.stats[2], 87);
}

TEST(EndToEnd, AbortLeavesTheFileAloneAndMakesNoBackup) {
  GameDir game;
  // The changes touch a number and a single bit and are followed by a move to another slot, so
  // ABORT has to drop more than the edit on screen. It counts as a regular end, hence the exit
  // status 0.
  RunResult run = game.run({"game.sav", "ELSKAR"}, "A=1\nBIT S0 1\nNEXT\nABORT\n");
  EXPECT_EQ(run.err, "WARNING: exiting due to ABORT, changes not saved\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(game.saved(), game.original);
  EXPECT_EQ(game.dir.list(), (Names{"game.sav"}));
}

TEST(EndToEnd, EndOfInputSavesNothing) {
  GameDir game;
  RunResult run = game.run({"game.sav", "ELSKAR"}, "A=1\n");
  // The change is shown before the input ends, so the value was accepted and only the save is left
  // out. Unlike ABORT, running out of input gives status 10.
  EXPECT_EQ(run.out, kBanner + kLeaderScreen + kPrompt +
                         replaced(kLeaderScreen, " 41/ 88", "  1/ 88") + kPrompt);
  EXPECT_EQ(run.err, "WARNING: end of input, changes not saved\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_EQ(game.dir.list(), (Names{"game.sav"}));
  EXPECT_EQ(game.saved(), game.original);
}

TEST(EndToEnd, ScriptRunsThenTheKeyboardTakesOverForGood) {
  GameDir game;
  // One line ends in CR LF and the other in LF alone. The echo below must show A=B without the
  // carriage return.
  writeFileText(game.dir.file("heal.TVR"), "A=B\r\nNEXT\n");
  RunResult run = game.run({"game.sav", "ELSKAR", "heal"}, "NEXT\nNEXT\nQUIT\n");
  EXPECT_TRUE(startsWith(run.out, kBanner + "Taking commands from 'heal.TVR'...\n"));
  EXPECT_EQ(count(run.out, "\nFILE: "), 3);  // A=B, NEXT, and the empty line at the end
  EXPECT_NE(run.out.find("\nFILE: A=B\n\n"), std::string::npos);
  EXPECT_NE(run.out.find("\nFILE: \n"), std::string::npos);
  EXPECT_EQ(count(run.out, kPrompt), 3);
  // Slot 1 ran out of script: short screens, then the prompt; slots 2 and 3
  // show the full screen from their first turn.
  std::size_t firstPrompt = run.out.find(kPrompt);
  // Both searches find the same place only if no full screen came before the first prompt. The
  // count on the next check rules out that both found nothing.
  EXPECT_EQ(run.out.find("A/B>"), run.out.find("A/B>", firstPrompt));
  EXPECT_EQ(count(run.out, "A/B>"), 2);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(game.slot(0).stats[0], 88);
}

TEST(EndToEnd, SampleScriptHealsTheParty) {
  GameDir game;
  // No keyboard input is given, so the script itself has to end the run: reaching the end of input
  // would give status 10.
  RunResult run = game.run({"game.sav", "ELSKAR", TAVRIN_SAMPLE_SCRIPT});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  for (int slot = 0; slot < 4; ++slot) {
    fixtures::Member member = game.slot(slot);
    // The first three pairs are health, stamina and mana, each a current value followed by its
    // maximum.
    for (int pair = 0; pair < 3; ++pair)
      EXPECT_EQ(member.stats[2 * pair], member.stats[2 * pair + 1]) << slot;
  }
}

TEST(EndToEnd, DebugModePrintsWhereTheRecordsBegin) {
  GameDir game;
  writeFileText(game.dir.file("q.txt"), "QUIT");  // no final line feed
  char lines[80];
  // The records lie 1045 bits apart, and the numbers are bit positions in hexadecimal: 2405 is
  // 00000965 and 2405 + 1045 = 3450 is 00000D7A.
  std::snprintf(lines, sizeof lines, "RC:%08X\nRC:%08X\nRC:%08X\nRC:%08X\n", unsigned(kPartyBit),
                unsigned(kPartyBit + 1045), unsigned(kPartyBit + 2090), unsigned(kPartyBit + 3135));
  // Giving -debug twice prints the positions once, the line about the script comes before them,
  // and without the option there are none.
  const struct {
    std::vector<std::string> args;
    std::string before;
  } cases[] = {
      {{"game.sav", "ELSKAR", "-debug"}, lines},
      {{"game.sav", "ELSKAR", "-debug", "-debug"}, lines},
      {{"game.sav", "ELSKAR", "q.txt", "-debug"}, "Taking commands from 'q.txt'...\n" + std::string(lines)},
      {{"game.sav", "ELSKAR", "q.txt"}, "Taking commands from 'q.txt'...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The input serves the cases without a script; where q.txt is named, its QUIT ends the run
    // first.
    RunResult run = game.run(c.args, "QUIT\n");
    EXPECT_TRUE(startsWith(run.out, kBanner + c.before + "\n\tELSKAR"));  // a screen follows
    EXPECT_EQ(run.status, 0);
  }
}

// Runs each case of the file at `path` in a fresh folder that holds
// game.sav and what `prepare` puts beside it, and checks the run and the
// files it leaves; `standing` is what the folder holds when a case names
// no files.
void runCasesOf(const std::string& path, void (*prepare)(const GameDir&), const Names& standing) {
  std::string error;
  const std::vector<testing_support::RunCase> cases = testing_support::readRunCases(path, error);
  // A failed ASSERT returns from this helper, so a broken case file stops here instead of passing
  // with no cases run.
  ASSERT_EQ(error, "");
  ASSERT_FALSE(cases.empty());
  const std::string shown = path.substr(path.rfind('/') + 1);
  for (const testing_support::RunCase& c : cases) {
    std::string args;
    for (const std::string& arg : c.args) args += " " + arg;
    // Names the case file, the line and the arguments in each failure, since all cases share the
    // checks below.
    SCOPED_TRACE(shown + ":" + std::to_string(c.line) + ": tavrin" + args);
    GameDir game;
    // Runs after GameDir has written game.sav, so `prepare` may run the program on it.
    prepare(game);
    // A case without input gets a QUIT, so that a run which unexpectedly starts the editor ends
    // normally instead of at the end of input.
    RunResult run = game.run(c.args, c.input.empty() ? "QUIT\n" : c.input);
    // Standard output and the status lines are checked only where the case gives them, while
    // errors and exit status are always compared, with empty and 0 as their defaults.
    if (c.out) {
      EXPECT_EQ(run.out, (c.banner ? kBanner : "") + *c.out);
    }
    if (c.statusLines) {
      EXPECT_EQ(testing_support::statusLines(run.out), *c.statusLines);
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.exitStatus);
    // No case of these files may alter the saved game. Should one save it with the same bytes, the
    // backup would still show in the listing, unless the case names it.
    EXPECT_EQ(game.saved(), game.original);
    EXPECT_EQ(game.dir.list(), c.files.value_or(standing));
  }
}

TEST(EndToEnd, BadInputCasesOfTheirFile) {
  runCasesOf(
      TAVRIN_BAD_INPUT_CASES,
      [](const GameDir& game) {
        writeFileText(game.dir.file("ok.txt"), "QUIT\n");
        // A folder under the name that the script argument "folder" leads to: the name exists, yet
        // no commands can be read from it.
        mkdir(game.dir.file("folder.TVR").c_str(), 0755);
      },
      Names{"folder.TVR", "game.sav", "ok.txt"});
}

TEST(EndToEnd, PartyDocumentCasesOfTheirFile) {
  runCasesOf(
      TAVRIN_PARTY_DOCUMENT_CASES,
      [](const GameDir& game) {
        // The program writes the document itself, so the cases start from one that matches the
        // saved game of their folder.
        RunResult party = game.run({"--json", "game.sav", "elskar"});
        ASSERT_EQ(party.status, 0);
        writeFileText(game.dir.file("p.json"), party.out);
      },
      Names{"game.sav", "p.json"});
}

TEST(EndToEnd, ScriptNameWithoutADotGetsTheDefaultExtension) {
  // The mapping itself is a unit table of the start-up; this is the one
  // run that opens the mapped name.
  GameDir game;
  // ABORT lets the script end the run without a keyboard, and its warning proves that the commands
  // of party.TVR were read.
  writeFileText(game.dir.file("party.TVR"), "ABORT\n");
  RunResult run = game.run({"game.sav", "ELSKAR", "party"});
  EXPECT_TRUE(startsWith(run.out, kBanner + "Taking commands from 'party.TVR'...\n"));
  EXPECT_EQ(run.err, "WARNING: exiting due to ABORT, changes not saved\n");
  EXPECT_EQ(run.status, 0);
}

TEST(EndToEnd, PartyAtTheVeryStartOfTheFileIsFound) {
  TempDir dir;
  // A party at bit 0 has no filler before it, so a search that began one bit late would miss the
  // first record. The second begins at bit 1045, which is 415 in hexadecimal.
  Bytes bytes = sampleGame(0);
  writeFileBytes(dir.file("start.sav"), bytes);
  RunResult run = runTavrin(dir.path(), {"start.sav", "ELSKAR", "-debug"}, "QUIT\n");
  EXPECT_TRUE(startsWith(run.out, kBanner + "RC:00000000\nRC:00000415\n"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("start.sav")), bytes);
}

TEST(EndToEnd, HelpShowsTheCommandsAndChangesNothing) {
  GameDir game;
  // The word after the command and its lower case are both accepted.
  RunResult run = game.run({"game.sav", "ELSKAR"}, "help me\nQUIT\n");
  // The help follows the prompt directly because piped input is not echoed. The later searches
  // start from this place, so they cannot match text printed before it.
  std::size_t help = run.out.find(kPrompt + "QUIT          save, keeping a backup ");
  ASSERT_NE(help, std::string::npos);
  EXPECT_NE(run.out.find("\nA/B Health 0-1023, C/D Stamina 0-16383, E/F Mana 0-1023;", help),
            std::string::npos);
  // The last line of the help is followed by the full screen and a new prompt, so the editor goes
  // on as before.
  EXPECT_NE(run.out.find("\nA number is its leading digits only: SWAP x is slot 0, BIT S0 x sets "
                         "it to 0.\n" + kLeaderScreen + kPrompt, help),
            std::string::npos);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(game.saved(), game.original);
}

TEST(EndToEnd, HelpAndVersionOptions) {
  TempDir dir;
  // Neither option needs a saved game: the folder is empty.
  RunResult version = runTavrin(dir.path(), {"--version"});
  EXPECT_EQ(version.out, "tavrin 0.1 BETA\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.status, 0);
  RunResult help = runTavrin(dir.path(), {"--help"});
  EXPECT_TRUE(startsWith(help.out, "USAGE: tavrin <filename> <charname> [scriptname] [-debug]\n"));
  EXPECT_NE(help.out.find("\nCommands, in either case:\n"), std::string::npos);
  // The long form, with the name's line said once (the usage text keeps its
  // own wording), and how numbers are read.
  EXPECT_NE(help.out.find("\n  charname -   the first name of the first character in\n"
                          "               your party (the one in the top left corner)\n"),
            std::string::npos);
  EXPECT_EQ(help.out.find("in\n               in your party"), std::string::npos);
  EXPECT_NE(help.out.find("  A/B  Health                 10   1023\n"), std::string::npos);
  EXPECT_NE(help.out.find("\nA number is its leading digits only: "), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
  // -h names a saved game, as a first word that is no option always does;
  // the misspelt options are cases of bad_input.test.
  RunResult other = runTavrin(dir.path(), {"-h"});
  // With too few arguments the banner still goes to standard output, while the usage text goes to
  // standard error.
  EXPECT_EQ(other.out, kBanner);
  EXPECT_EQ(other.err, kUsage);
  EXPECT_EQ(other.status, 10);
}

TEST(EndToEnd, PipedInputPrintsNoEscapeSequences) {
  GameDir game;
  testing_support::LiveTavrin tavrin(game.dir.path(), {"game.sav", "ELSKAR"});
  // Waiting for the prompt makes sure the editor is up and reading before the keys are sent.
  ASSERT_TRUE(tavrin.waitFor(kPrompt));
  // A tab and the sequence of the up arrow would be editing keys at a terminal. From a pipe they
  // are plain characters of their lines.
  tavrin.type("EXP\t\nA=1\x1b[A\nHELP\nQUIT\n");
  RunResult run = tavrin.finish();
  EXPECT_EQ(run.status, 0);
  // The typed escape stays part of its line: the run shows only its own text.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\x1b'), 0);
  // One prompt for each of the four lines read; QUIT prints none after it.
  EXPECT_EQ(count(run.out, kPrompt), 4);
}

TEST(EndToEnd, UnreadableSavedGame) {
  GameDir game;
  // The run belongs to another user, who must still be able to enter the folder; otherwise the
  // folder, not the file, would cause the failure.
  chmod(game.dir.path().c_str(), 0755);
  chmod(game.dir.file("game.sav").c_str(), 0);
  // Root reads every file: the run is an ordinary user's.
  testing_support::RunOptions options;
  options.unprivileged = true;
  RunResult run = runTavrin(game.dir.path(), {"game.sav", "ELSKAR"}, "QUIT\n", options);
  EXPECT_EQ(run.err, "ERROR: Could not open saved game file 'game.sav'\n");
  EXPECT_EQ(run.status, 10);
}

TEST(EndToEnd, SavedGameTooLargeForTheBitImage) {
  TempDir dir;
  std::string path = dir.file("huge.sav");
  writeFileBytes(path, {});
  // 2^28 bytes are 2^31 bits, one more than an int32_t, the type of the image's length, can hold.
  ASSERT_EQ(truncate(path.c_str(), int64_t{1} << 28), 0);  // sparse: costs no disk
  RunResult run = runTavrin(dir.path(), {"huge.sav", "ELSKAR"}, "QUIT\n");
  EXPECT_EQ(run.err, "ERROR: saved game file 'huge.sav' is too large\n");
  EXPECT_EQ(run.status, 10);
}

// The short screen of a script run for a sample member with its health now.
std::string shortScreen(const std::string& status, const fixtures::Member& m, int32_t health) {
  // Health is passed separately because it is the one number that the scripts below change on a
  // short screen; the others come from the sample member.
  std::array<int32_t, fixtures::kStats> v = m.stats;
  v[0] = health;
  // The widths in the format are minimums, so a health of 2000 takes four columns. An empty status
  // still leaves its blank line at the top.
  char text[512];
  std::snprintf(text, sizeof text,
                "%s\n\t%s %-24s\n"
                "  H:%3d/%3d   S:%3d/%3d   M:%3d/%3d\n"
                "Str:%3d/%3d Dex:%3d/%3d Wis:%3d/%3d\n"
                "Vit:%3d/%3d  AM:%3d/%3d  AF:%3d/%3d\n",
                status.c_str(), m.firstName.c_str(), m.secondName.c_str(), v[0], v[1], v[2], v[3],
                v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
                v[17]);
  return text;
}

// The line as a script run shows it, with the blank line that parts it from the next screen.
std::string echo(const std::string& line) { return "\nFILE: " + line + "\n\n"; }

TEST(EndToEnd, ScriptWithCommentsWarningsUndoAndChanges) {
  GameDir game;
  // A=2000 is undone to 88, not to 41, since undo takes back one change. After SWAP 2 the slot
  // shown has nothing to undo, yet back on slot 0 the next UNDO takes back BIT S3 1: each member's
  // changes are undone where that member is shown.
  writeFileText(game.dir.file("all.tvr"),
                "# Heal the leader, then try a health too large for its field\n"
                "A=B\nA=2000\nundo\nBIT S3 1\nNEXT\nSWAP 2\nCHANGES\nUNDO\nPREV\nUNDO\nchanges\nQUIT\n");
  RunResult run = game.run({"game.sav", "ELSKAR", "all.tvr"});
  std::array<fixtures::Member, 4> party = fixtures::sampleParty();
  const fixtures::Member& elskar = party[0];
  const fixtures::Member& brynna = party[1];
  const fixtures::Member& tovik = party[2];
  // Seen from the file as loaded, slots 1 and 2 have changed places. The last UNDO was made on
  // slot 0, so both CHANGES lists end in these same lines.
  const std::string moved = "slot 1 (was slot 2): moved\nslot 2 (was slot 1): moved\n";
  // Compared as one text, so that a screen too many or in the wrong order fails too. The warning's
  // 976 is 2000 - 1024, while the screen keeps showing the 2000 until it is undone.
  EXPECT_EQ(run.out,
            kBanner + "Taking commands from 'all.tvr'...\n" +
                shortScreen("", elskar, 41) +
                echo("# Heal the leader, then try a health too large for its field") +
                shortScreen("", elskar, 41) + echo("A=B") +
                shortScreen("", elskar, 88) + echo("A=2000") +
                shortScreen("WARNING: A=2000 does not fit in 10 bits and will be saved as 976",
                            elskar, 2000) + echo("undo") +
                shortScreen("Undone: A=2000", elskar, 88) + echo("BIT S3 1") +
                shortScreen("", elskar, 88) + echo("NEXT") +
                shortScreen("", brynna, 95) + echo("SWAP 2") +
                shortScreen("", tovik, 23) + echo("CHANGES") +
                "slot 0: A 41 -> 88, S3 0 -> 1\n" + moved +
                shortScreen("", tovik, 23) + echo("UNDO") +
                shortScreen("Nothing to undo", tovik, 23) + echo("PREV") +
                shortScreen("", elskar, 88) + echo("UNDO") +
                shortScreen("Undone: BIT S3 1", elskar, 88) + echo("changes") +
                "slot 0: A 41 -> 88\n" + moved +
                shortScreen("", elskar, 88) + echo("QUIT"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The leader healed, its bit as it was, Brynna and Tovik swapped.
  std::array<fixtures::Member, 4> expected = party;
  expected[0].stats[0] = 88;
  std::swap(expected[1], expected[2]);
  // The filler comes from the same seed as the original's, so the comparison covers all 2048 bytes
  // and would also show a stray write outside the records.
  EXPECT_EQ(game.saved(), fixtures::buildSavedGame(expected, kPartyBit, 2048, 7));
  EXPECT_EQ(readFileBytes(game.dir.file("game.bak")), game.original);
  EXPECT_EQ(game.dir.list(), (Names{"all.tvr", "game.bak", "game.sav"}));
}

// Each of these lines, cut at 255 characters, would run its tail as a
// command: A=0, QUIT after an EXPORT under a name cut short, A=0 again.
TEST(EndToEnd, ScriptLinesLongerThan255CharactersAreEchoedCutAndIgnored) {
  GameDir game;
  // The # and the blanks make exactly 255 characters, so A=0 begins at the first one past the
  // limit.
  const std::string comment = "#" + std::string(254, ' ') + "A=0";
  // The command with its blank is 7 characters and the name 248, again 255 together, which puts
  // QUIT just past the limit.
  const std::string exported = "EXPORT " + std::string(248, 'n') + "QUIT";
  // With 2 + 254 = 256 characters this line is over the limit by a single one.
  const std::string last = "A=" + std::string(254, '0');  // without a line feed
  writeFileText(game.dir.file("long.tvr"),
                "A=5\n" + comment + "\n" + exported + "\r\n" + last);
  RunResult run = game.run({"game.sav", "ELSKAR", "long.tvr"}, "QUIT\n");
  const fixtures::Member elskar = fixtures::sampleParty()[0];
  const std::string ignored = "ERROR: line of more than 255 characters ignored";
  // The last line had no line feed, so its echo ends in one newline where the others have two. The
  // script is then used up, and the prompt asks for the keyboard.
  EXPECT_EQ(run.out, kBanner + "Taking commands from 'long.tvr'...\n" +
                         shortScreen("", elskar, 41) + echo("A=5") +
                         shortScreen("", elskar, 5) + echo(comment.substr(0, 255) + "...") +
                         shortScreen(ignored, elskar, 5) + echo(exported.substr(0, 255) + "...") +
                         shortScreen(ignored, elskar, 5) + "\nFILE: " + last.substr(0, 255) +
                         "...\n" + shortScreen(ignored, elskar, 5) + kPrompt);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The value from the script's first line stands: neither a long line nor the rest of one was
  // run.
  EXPECT_EQ(game.slot(0).stats[0], 5);
  // No exported file appears, so EXPORT did not run under the shortened name either.
  EXPECT_EQ(game.dir.list(), (Names{"game.bak", "game.sav", "long.tvr"}));
}

TEST(EndToEnd, ControlCharactersReachAPipeRaw) {
  TempDir dir;
  Bytes planted = fixtures::buildSavedGame(fixtures::plantedNameParty(), kPartyBit, 2048, 7);
  writeFileBytes(dir.file("planted.sav"), planted);
  const std::string name = fixtures::kPlantedSecondName;
  RunResult run = runTavrin(dir.path(), {"planted.sav", "ELSKAR"}, "ABORT\n");
  // The name is padded by its bytes to the same 24 columns, control characters counted like
  // others. Nothing is put in their place, because the output is not a terminal.
  EXPECT_EQ(run.out, kBanner + replaced(kLeaderScreen, "THE WANDERER            ",
                                        name + std::string(24 - name.size(), ' ')) + kPrompt);
  EXPECT_EQ(run.status, 0);
  // Paths and arguments that messages quote stay byte for byte as well.
  RunResult script = runTavrin(dir.path(), {"planted.sav", "ELSKAR", "x" + name});
  EXPECT_EQ(script.err, "ERROR: could not open script file 'x" + name + ".TVR'\n");
  RunResult game = runTavrin(dir.path(), {name + ".sav", "ELSKAR"});
  EXPECT_EQ(game.err, "ERROR: Could not open saved game file '" + name + ".sav'\n");
  // Here the name stands after -debug, where no further word is accepted, so the message has to
  // quote it.
  RunResult debug = runTavrin(dir.path(), {"planted.sav", "ELSKAR", "-debug", name});
  EXPECT_EQ(debug.err, "ERROR: unexpected command line '" + name + "'\n");
  EXPECT_EQ(readFileBytes(dir.file("planted.sav")), planted);
}

// ---- At a terminal only: the words the silent forms leave out ------------
// The slot on the names line, why an assignment left its stat as it was,
// where HELP is, and what QUIT saved; the same runs through a file give the
// bytes they always gave.

// The leader's screen with the status line given and, at a terminal, the
// slot after the padded names.
std::string leaderScreen(const std::string& status, const std::string& namesEnd) {
  // The leader's screen begins with a line feed, so the status sits on the line before the names,
  // and an empty one leaves that line blank.
  return status + replaced(kLeaderScreen, "WANDERER            \n",
                           "WANDERER            " + namesEnd + "\n");
}

// A run with standard output on a terminal and the input from a file.
RunResult runAtTerminal(const std::string& cwd, const std::vector<std::string>& args,
                        const std::string& input, testing_support::PseudoTerminal& terminal) {
  testing_support::RunOptions options;
  // Only standard output goes to the terminal; input and errors still pass through files, so the
  // words under test depend on the output alone.
  options.outputFd = fileno(terminal.get());
  RunResult run = runTavrin(cwd, args, input, options);
  // What the program wrote went to the terminal, so it is collected from there and put where a
  // caller expects it.
  run.out = terminal.text();
  return run;
}

// Each line before QUIT fails in its own way: an operator that gives no value, a blank kept before
// the b, a misspelt command taken for an assignment without =, and a number with a leading zero.
// None changes the game.
const std::string kSession = "A=B*2\na = b\nNEXTT\nA=05\nQUIT\n";

TEST(TerminalWords, TheSameRunExplainsItselfAtATerminalOnly) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  RunResult shown = runAtTerminal(dir.path(), {"game.sav", "elskar"}, kSession, terminal);
  const std::string slot = "  (slot 0)";
  // The message quotes ' B' with its blank and in upper case, showing what the assignment was read
  // as.
  EXPECT_EQ(shown.out,
            kBanner + leaderScreen("", slot) + kPrompt +
                leaderScreen("ERROR: 'B*2' gives no value; A unchanged", slot) + kPrompt +
                leaderScreen("ERROR: ' B' gives no value; A unchanged", slot) + kPrompt +
                leaderScreen("ERROR: incorrect assignment (no =); HELP lists the commands", slot) +
                kPrompt + leaderScreen("ERROR: '05' gives no value; A unchanged", slot) + kPrompt +
                "Saved 'game.sav'; the previous file is in 'game.bak'\n");
  EXPECT_EQ(shown.err, "");
  EXPECT_EQ(shown.status, 0);

  // Through a file: the silent forms, the old "(no =)" text, no slot, and
  // nothing after the save.
  RunResult filed = runTavrin(dir.path(), {"game.sav", "elskar"}, kSession);
  EXPECT_EQ(filed.out, kBanner + leaderScreen("", "") + kPrompt + leaderScreen("", "") + kPrompt +
                           leaderScreen("", "") + kPrompt +
                           leaderScreen("ERROR: incorrect assignment (no =)", "") + kPrompt +
                           leaderScreen("", "") + kPrompt);
  EXPECT_EQ(filed.err, "");
  EXPECT_EQ(filed.status, 0);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), sampleGame());
}

TEST(TerminalWords, SavedNamesTheFilesAsTheMessagesDo) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  writeFileBytes(dir.file("saves/real.sav"), sampleGame());
  // The name holds an escape character, which the message must show as ^[ at a terminal. The link
  // also leads into another folder, so the saved name and the backup's name have different paths.
  symlink("saves/real.sav", dir.file("link\x1b.sav").c_str());
  RunResult run = runAtTerminal(dir.path(), {"link\x1b.sav", "ELSKAR"}, "A=1\nQUIT\n", terminal);
  EXPECT_TRUE(run.out.ends_with(kPrompt +
                                "Saved 'link^[.sav'; the previous file is in 'saves/real.bak'\n"))
      << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// A saved game removed while the editor waited is written anew at the
// second QUIT, with no previous file to keep.
TEST(TerminalWords, SavedAloneWhenNoPreviousFileStood) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  // A pipe with a name lets the test hold the keys back until the file has been removed; input
  // from a plain file would be read at once.
  ASSERT_EQ(mkfifo(dir.file("keys").c_str(), 0600), 0);
  testing_support::RunOptions options;
  options.outputFd = fileno(terminal.get());
  pid_t child = testing_support::startTavrin(dir.path(), {"game.sav", "ELSKAR"}, dir.file("keys"),
                                             dir.file("out"), dir.file("err"), options);
  // Opening for writing waits until the child has opened its end for reading, so the child has to
  // be started first.
  int keys = open(dir.file("keys").c_str(), O_WRONLY);
  ASSERT_GE(keys, 0);
  std::string shown;
  // The prompt means that the game has been loaded. Removing the file sooner could make the load
  // fail instead. The number of tries is bounded so that a child that never gets there fails the
  // test.
  for (int tries = 0; tries < 200 && shown.find(kPrompt) == std::string::npos; ++tries)
    shown = terminal.text();
  ASSERT_NE(shown.find(kPrompt), std::string::npos);
  ASSERT_EQ(unlink(dir.file("game.sav").c_str()), 0);
  // The first QUIT finds the file gone and only warns; the second, given right after it, saves all
  // the same.
  const std::string quit = "QUIT\nQUIT\n";
  ASSERT_EQ(write(keys, quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
  // Closing the last writer gives the child an end of input, so it cannot wait for more keys if it
  // has not quit by now.
  close(keys);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(terminal.text().ends_with(kPrompt + "Saved 'game.sav'\n"));
  EXPECT_EQ(testing_support::readFileText(dir.file("err")),
            "WARNING: saved game file 'game.sav' has changed since it was loaded; QUIT again to "
            "write over it, or ABORT\n");
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), sampleGame());
  // There was nothing to keep, which also explains why the message above names no previous file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("game.bak")));
}

// --apply saves as QUIT does, and says so at a terminal after the changes.
TEST(TerminalWords, ApplySaysWhatItSavedAfterTheChanges) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  std::string json = runTavrin(dir.path(), {"--json", "game.sav", "elskar"}).out;
  const std::string health = "\"health\": 41,";
  // Checked first because replacing at a place that was not found would throw.
  ASSERT_NE(json.find(health), std::string::npos);
  json.replace(json.find(health), health.size(), "\"health\": 88,");
  // The "-" takes the document from standard input. The output has no banner and no screens, only
  // the one changed value and the line about the save.
  RunResult run = runAtTerminal(dir.path(), {"--apply", "game.sav", "elskar", "-"}, json, terminal);
  EXPECT_EQ(run.out, "slot 0: A 41 -> 88\nSaved 'game.sav'; the previous file is in 'game.bak'\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// ---- end of the words said at a terminal only ------------------------------

}  // namespace
