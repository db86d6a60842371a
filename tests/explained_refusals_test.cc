// Every refusal says what to do at a terminal, while pipes and files get the
// texts they always got; a name that no longer finds its party says which
// name does; each form gives its own usage line; a save that the folder
// refuses names the folder. End to end with the real tavrin.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/at_terminals.h"
#include "tests/end_to_end.h"
#include "tests/fixture_builder.h"
#include "tests/screen_lines.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using end_to_end::kBanner;
using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runAtTerminals;
using testing_support::runTavrin;
using testing_support::statusLines;
using testing_support::TempDir;
using testing_support::terminalsHere;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

const Bytes kGame = end_to_end::sampleGameAt(8 * 700 + 3);
const std::string kAborted = "WARNING: exiting due to ABORT, changes not saved\n";

// ---- The editing commands --------------------------------------------------

// Standard error or the status line of one command line, at a terminal and
// through files; the file texts are the ones the editor always gave, BIT's
// without a line end.
TEST(Refusals, EditingCommandsEndTheirLineAndSayWhatToDoAtATerminal) {
  if (!terminalsHere()) GTEST_SKIP() << "no pseudo-terminal here";
  const std::string missing = "ERROR: missing argument for ";
  const std::string bitHow = "; BIT takes a group and bit, then 0 or 1: BIT S5 1\n";
  const std::string swapHow = "; SWAP n takes the slot, 0 to 3, to swap with)\n";
  const std::string longWord(70, 'X');
  const struct {
    std::string lines;
    std::string errAtTerminal;
    std::string errInFile;
    std::string statusAtTerminal = "";
    std::string statusInFile = "";
  } cases[] = {
      {"BIT S1", missing + "BIT S1" + bitHow, missing},
      {"BIT S05", missing + "BIT S05" + bitHow, missing},
      {"BIT Sx", missing + "BIT Sx" + bitHow, missing},
      {"BIT S", missing + "BIT S" + bitHow, missing},
      {"bit s1", missing + "BIT s1" + bitHow, missing},
      {"BIT X1 1", "ERROR: BIT argument 'X1 1' invalid\n", "ERROR: BIT argument 'X1 1' invalid"},
      {"BIT S99 1", "ERROR: BIT index 99 outside 0-27\n", "ERROR: BIT index 99 outside 0-27"},
      {"BIT S1 5", "ERROR: BIT value 5 must be 0 or 1\n", "ERROR: BIT value 5 must be 0 or 1"},
      {"SWAP", "ERROR: can't swap one character (this is slot 0" + swapHow,
       "ERROR: can't swap one character\n"},
      {"NEXT\nSWAP 1", "ERROR: can't swap one character (this is slot 1" + swapHow,
       "ERROR: can't swap one character\n"},
      {"Z=5", "", "", "ERROR: invalid lvalue; the left side is one stat letter, A to R",
       "ERROR: invalid lvalue"},
      {"EXPERT", "", "", "Unknown argument '' to EXPERT; EXPERT takes ON or OFF",
       "Unknown argument '' to EXPERT"},
      {"EXPERT " + longWord, "", "",
       ("Unknown argument '" + longWord + "' to EXPERT; EXPERT takes ON or OFF").substr(0, 79),
       ("Unknown argument '" + longWord + "' to EXPERT").substr(0, 79)},
  };
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string input = c.lines + "\nABORT\n";
    RunResult shown = runAtTerminals(dir.path(), {"game.sav", "ELSKAR"}, input);
    RunResult filed = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, input);
    EXPECT_EQ(shown.err, c.errAtTerminal + kAborted);
    EXPECT_EQ(filed.err, c.errInFile + kAborted);
    const std::vector<std::string> shownStatus = statusLines(shown.out);
    const std::vector<std::string> filedStatus = statusLines(filed.out);
    ASSERT_FALSE(shownStatus.empty());
    ASSERT_FALSE(filedStatus.empty());
    EXPECT_EQ(shownStatus.back(), c.statusAtTerminal);
    EXPECT_EQ(filedStatus.back(), c.statusInFile);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(filed.status, 0);
  }
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), kGame);
}

// ---- The command line and the load ----------------------------------------

// What a command line or a load that fails says on standard error, at a
// terminal and through a file; each run ends with 10 and leaves the folder
// as it was.
TEST(Refusals, StartAndLoadErrorsExplainThemselvesAtATerminal) {
  if (!terminalsHere()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  // A game whose leader was swapped with BRYNNA by a save of this program.
  writeFileBytes(dir.file("swapped.sav"), kGame);
  ASSERT_EQ(runTavrin(dir.path(), {"swapped.sav", "ELSKAR"}, "SWAP 1\nQUIT\n").status, 0);
  std::filesystem::remove(dir.file("swapped.bak"));
  mkdir(dir.file("folder.sav").c_str(), 0755);
  mkfifo(dir.file("fifo.sav").c_str(), 0644);
  writeFileText(dir.file("heal_party.tvr"), "QUIT\n");
  writeFileText(dir.file("ok.tvr"), "QUIT\n");
  const std::string notFound = "ERROR: couldn't find the char name you specified\n";
  const std::string notOpened = "ERROR: Could not open saved game file ";
  const std::string debugLast =
      "NOTE: -debug goes last: tavrin <filename> <charname> [scriptname] -debug\n";
  const std::string dryRunWith = "NOTE: --dry-run goes with --apply and --restore\n";
  const struct {
    std::vector<std::string> args;
    std::string errAtTerminal;
    std::string errInFile;
  } cases[] = {
      {{"nr.sav", "ELSKAR"}, notOpened + "'nr.sav': No such file or directory\n",
       notOpened + "'nr.sav'\n"},
      {{"folder.sav", "ELSKAR"}, notOpened + "'folder.sav': not a regular file\n",
       notOpened + "'folder.sav'\n"},
      {{"fifo.sav", "ELSKAR"}, notOpened + "'fifo.sav': not a regular file\n",
       notOpened + "'fifo.sav'\n"},
      {{"/dev/null", "ELSKAR"}, notOpened + "'/dev/null': not a regular file\n",
       notOpened + "'/dev/null'\n"},
      {{"game.sav", "kira"}, notFound + "NOTE: no first name 'kira' in 'game.sav'\n", notFound},
      // The record of the last save names its party, the file changed since or not.
      {{"./swapped.sav", "Kira"},
       notFound + "NOTE: no first name 'Kira' in './swapped.sav'; the party saved last there "
                  "held 'BRYNNA', 'ELSKAR', 'TOVIK' and 'MAELIS'\n",
       notFound},
      {{"--json", "swapped.sav", "KIRA"},
       notFound + "NOTE: no first name 'KIRA' in 'swapped.sav'; the party saved last there "
                  "held 'BRYNNA', 'ELSKAR', 'TOVIK' and 'MAELIS'\n",
       notFound},
      {{"-debug", "game.sav", "elskar"},
       "ERROR: could not open script file 'elskar.TVR'\n" + debugLast,
       "ERROR: could not open script file 'elskar.TVR'\n"},
      {{"-debug", "game.sav"}, notOpened + "'-debug': No such file or directory\n" + debugLast,
       notOpened + "'-debug'\n"},
      {{"--debug", "game.sav", "elskar"},
       "ERROR: unknown option '--debug'; tavrin --help lists them\n"
       "NOTE: the option is -debug, after the other words\n",
       "ERROR: unknown option '--debug'; tavrin --help lists them\n"},
      {{"game.sav", "elskar", "heal_party"},
       "ERROR: could not open script file 'heal_party.TVR'\n"
       "NOTE: 'heal_party.tvr' is there; give the name with its ending\n",
       "ERROR: could not open script file 'heal_party.TVR'\n"},
      {{"game.sav", "elskar", "missing"}, "ERROR: could not open script file 'missing.TVR'\n",
       "ERROR: could not open script file 'missing.TVR'\n"},
      {{"game.sav", "elskar", "ok.tvr", "--dry-run"},
       "ERROR: unexpected command line '--dry-run'\n" + dryRunWith,
       "ERROR: unexpected command line '--dry-run'\n"},
      {{"game.sav", "elskar", "--dry-run"},
       "ERROR: could not open script file '--dry-run.TVR'\n" + dryRunWith,
       "ERROR: could not open script file '--dry-run.TVR'\n"},
  };
  const Names before = dir.list();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    RunResult shown = runAtTerminals(dir.path(), c.args, "QUIT\n");
    RunResult filed = runTavrin(dir.path(), c.args, "QUIT\n");
    EXPECT_EQ(shown.err, c.errAtTerminal);
    EXPECT_EQ(filed.err, c.errInFile);
    EXPECT_EQ(shown.status, 10);
    EXPECT_EQ(filed.status, 10);
  }
  EXPECT_EQ(dir.list(), before);
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), kGame);
}

// A saved game this user may not read is refused with the system's reason.
TEST(Refusals, AnUnreadableGameGivesTheSystemsReasonAtATerminal) {
  if (!terminalsHere()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  writeFileBytes(dir.file("game.sav"), kGame);
  chmod(dir.file("game.sav").c_str(), 0);
  RunOptions asUser;
  asUser.unprivileged = true;
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  RunResult shown = runAtTerminals(dir.path(), {"game.sav", "ELSKAR"}, "QUIT\n", asUser);
  EXPECT_EQ(shown.err, "ERROR: Could not open saved game file 'game.sav': Permission denied\n");
  EXPECT_EQ(shown.status, 10);
  RunResult filed = runTavrin(dir.path(), {"game.sav", "ELSKAR"}, "QUIT\n", asUser);
  EXPECT_EQ(filed.err, "ERROR: Could not open saved game file 'game.sav'\n");
}

// ---- A name that no longer finds its party ---------------------------------

// After another program touched a game whose leader was swapped by a save,
// the old leader's name finds the party one record late: every form that
// finds a party by name says so, through files too, after the banner and
// before the -debug lines.
TEST(Refusals, TheOldNameOfAMovedLeaderSaysWhichNameOpensTheParty) {
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  writeFileBytes(dir.file("other.sav"), kGame);
  ASSERT_EQ(runTavrin(dir.path(), {"game.sav", "elskar"}, "SWAP 1\nQUIT\n").status, 0);
  const Bytes saved = readFileBytes(dir.file("game.sav"));
  writeFileBytes(dir.file("game.sav"), saved);  // the same bytes, written by another program
  writeFileText(dir.file("party.json"), runTavrin(dir.path(), {"--json", "game.sav", "BRYNNA"}).out);
  const std::string note =
      "NOTE: when 'game.sav' was saved last, 'Elskar' was in slot 1 of the party led by "
      "'BRYNNA'; it has changed since, and the party is the one that name finds now; open it "
      "by 'BRYNNA'\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"game.sav", "Elskar"}, note + kAborted, 0},
      {{"--json", "game.sav", "Elskar"}, note, 0},
      {{"--apply", "game.sav", "Elskar", "party.json", "--dry-run"},
       note + "NOTE: dry run; nothing was written\n", 0},
      {{"--backups", "game.sav", "Elskar"}, note, 0},
      {{"--diff", "other.sav", "game.sav", "ELSKAR", "Elskar"}, note, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult run = runTavrin(dir.path(), c.args, "ABORT\n");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
  }
  // Both streams into one file: the banner, the note, then the -debug lines.
  TempDir io;
  FILE* both = std::fopen(io.file("both").c_str(), "w");
  ASSERT_NE(both, nullptr);
  RunOptions oneFile;
  oneFile.outputFd = fileno(both);
  oneFile.errorFd = fileno(both);
  runTavrin(dir.path(), {"game.sav", "Elskar", "-debug"}, "ABORT\n", oneFile);
  std::fclose(both);
  const std::string told = testing_support::readFileText(io.file("both"));
  EXPECT_TRUE(told.starts_with(kBanner + note)) << told;
  // The name that leads the party now opens it without a word.
  RunResult byLeader = runTavrin(dir.path(), {"--json", "game.sav", "BRYNNA"});
  EXPECT_EQ(byLeader.err, "");
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), saved);
}

// ---- Each form's own usage -------------------------------------------------

TEST(Refusals, EachFormGivesItsOwnUsageLine) {
  const bool terminals = terminalsHere();
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), kGame);
  const std::string tryHelp = "Try 'tavrin --help' for all the forms.\n";
  const struct {
    std::vector<std::string> args;
    std::string usage;
  } cases[] = {
      {{"--json", "game.sav"}, "USAGE: tavrin --json <filename> <charname>\n"},
      {{"--json", "game.sav", "ELSKAR", "-debug"}, "USAGE: tavrin --json <filename> <charname>\n"},
      {{"--apply", "game.sav", "ELSKAR"},
       "USAGE: tavrin --apply <filename> <charname> <document> [--dry-run]\n"},
      {{"--backups"}, "USAGE: tavrin --backups <filename> [charname]\n"},
      {{"--restore", "game.sav", "1", "--dryrun"},
       "USAGE: tavrin --restore <filename> <n> [--dry-run]\n"},
      {{"--diff", "a.sav", "b.sav"},
       "USAGE: tavrin --diff <oldfile> <newfile> <charname> [newcharname]\n"},
      {{"--help", "game.sav"}, "USAGE: tavrin --help\n"},
      {{"--version", "x"}, "USAGE: tavrin --version\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + std::to_string(c.args.size()));
    RunResult filed = runTavrin(dir.path(), c.args);
    EXPECT_EQ(filed.out, "");
    EXPECT_EQ(filed.err, c.usage);
    EXPECT_EQ(filed.status, 10);
    if (!terminals) continue;
    RunResult shown = runAtTerminals(dir.path(), c.args, "");
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, c.usage + tryHelp);
    EXPECT_EQ(shown.status, 10);
  }
  // The editing form keeps its text, and --restore with the file alone its
  // own message.
  RunResult editing = runTavrin(dir.path(), {"game.sav"});
  EXPECT_EQ(editing.out, kBanner);
  EXPECT_EQ(editing.err, end_to_end::kUsage);
  RunResult restore = runTavrin(dir.path(), {"--restore", "game.sav"});
  EXPECT_EQ(restore.err, "ERROR: cannot restore 'game.sav': no copy is named; --backups lists 0\n");
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), kGame);
}

// ---- The folder that takes no new file -------------------------------------

// A saved game this user may write, in a folder where it may make nothing:
// the message names the folder as the backup's path shows it, and the run
// goes on.
TEST(Refusals, AFolderThatTakesNoNewFileIsNamed) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.file("rod").c_str(), 0755);
  chmod(dir.file("rod").c_str(), 0777);
  writeFileBytes(dir.file("rod/g.sav"), kGame);
  chmod(dir.file("rod/g.sav").c_str(), 0666);
  symlink("rod/g.sav", dir.file("link.sav").c_str());
  RunOptions asUser;
  asUser.unprivileged = true;
  // A document of the party as it was, and a copy in the history to put
  // back, kept while the folder took files.
  writeFileText(dir.file("party.json"),
                runTavrin(dir.path(), {"--json", "rod/g.sav", "ELSKAR"}).out);
  ASSERT_EQ(runTavrin(dir.path(), {"rod/g.sav", "ELSKAR"}, "A=7\nQUIT\n", asUser).status, 0);
  const Bytes saved = readFileBytes(dir.file("rod/g.sav"));
  chmod(dir.file("rod/g.bak").c_str(), 0666);
  chmod(dir.file("rod").c_str(), 0555);
  const std::string refused = "could not open output file '%s': the folder '%s' takes no new "
                              "file (Permission denied)\n";
  auto said = [&](const std::string& path, const std::string& folder) {
    std::string text = refused;
    text.replace(text.find("%s"), 2, path);
    text.replace(text.find("%s"), 2, folder);
    return text;
  };
  const struct {
    std::string cwd;
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {"", {"rod/g.sav", "ELSKAR"},
       "ERROR: " + said("rod/g.sav", "rod") + "ERROR: " + said("rod/g.sav", "rod") + kAborted, 0},
      {"rod", {"g.sav", "ELSKAR"}, "ERROR: " + said("g.sav", ".") + kAborted, 0},
      {"", {"link.sav", "ELSKAR"}, "ERROR: " + said("link.sav", "rod") + kAborted, 0},
      {"", {"--apply", "rod/g.sav", "ELSKAR", "party.json"},
       "ERROR: " + said("rod/g.sav", "rod"), 10},
      {"", {"--restore", "rod/g.sav", "1"},
       "ERROR: cannot restore 'rod/g.sav': " + said("rod/g.sav", "rod"), 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string input = c.args[0] == "rod/g.sav" ? "A=1\nQUIT\nQUIT\nABORT\n"
                                                        : "A=1\nQUIT\nABORT\n";
    RunResult run = runTavrin(dir.file(c.cwd), c.args, input, asUser);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(readFileBytes(dir.file("rod/g.sav")), saved);
  }
  chmod(dir.file("rod").c_str(), 0755);
  EXPECT_EQ(TempDir::listOf(dir.file("rod")), (Names{"g.bak", "g.sav"}));
}

}  // namespace
