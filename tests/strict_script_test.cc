// A strict run of a script, end to end: the first line that gets an error
// ends the run with one message naming the line, the saved game unwritten;
// a script that ends without QUIT or ABORT does too; a dry run's QUIT
// writes nothing. And CHANGES showing what a value that does not fit its
// field will be saved as, with no word through pipes of a value left above
// its maximum.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/end_to_end.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::readFileBytes;
using testing_support::readFileText;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;
using testing_support::writeFileText;

namespace {

// 8 * 700 + 3 is bit 3 of byte 700, so the party does not begin on a byte boundary and the runs
// have to find and write it at an odd bit.
constexpr int64_t kPartyBit = 8 * 700 + 3;
constexpr const char* kAbortWarning = "WARNING: exiting due to ABORT, changes not saved\n";
constexpr const char* kDryRunNote = "NOTE: dry run; nothing was written\n";

// A folder with the sample game as game.sav and `script` as s.tvr.
struct StrictFolder {
  // A folder of its own for each StrictFolder, so what one run saves or exports cannot reach
  // another's.
  TempDir dir;
  // The bytes put in game.sav, kept so that a test can compare the file with them after the run.
  Bytes game = end_to_end::sampleGameAt(kPartyBit, 3000, 11);
  explicit StrictFolder(const std::string& script, const std::string& scriptName = "s.tvr") {
    writeFileBytes(dir.file("game.sav"), game);
    writeFileText(dir.file(scriptName), script);
  }
  // Runs the strict form in this folder with empty standard input, so there is nobody to answer a
  // question. The words in `after` follow the script's name, since an option standing in the
  // script's place is itself an error.
  RunResult strict(std::vector<std::string> after = {}, const std::string& script = "s.tvr",
                   const testing_support::RunOptions& options = {}) {
    std::vector<std::string> args = {"--strict", "game.sav", "elskar", script};
    args.insert(args.end(), after.begin(), after.end());
    return runTavrin(dir.path(), args, "", options);
  }
};

TEST(StrictScript, TheFirstLineThatGetsAnErrorEndsTheRunUnsaved) {
  const struct {
    const char* what;
    std::string script;
    std::string err;
    // Left empty for a script that runs out of lines: the error then comes after the last screen
    // and not after an echoed command.
    std::string lastEcho;  // the line that got the error, as echoed; "": none did
  } cases[] = {
      {"a right side with no value", "A=B  # heal\nQUIT\n",
       "ERROR: line 1 of 's.tvr': 'B  # HEAL' gives no value; A unchanged\n", "A=B  # heal"},
      {"a value that does not fit its field", "A=B\nC=16384\nQUIT\n",
       "ERROR: line 2 of 's.tvr': C=16384 does not fit in 14 bits and will be saved as 0\n",
       "C=16384"},
      {"a line that is no command", "A=B\nHEAL\nQUIT\n",
       "ERROR: line 2 of 's.tvr': incorrect assignment (no =)\n", "HEAL"},
      {"a left side that is no stat", "Z=5\nQUIT\n", "ERROR: line 1 of 's.tvr': invalid lvalue\n",
       "Z=5"},
      {"EXPERT's refusal, in the status line", "EXPERT MAYBE\nQUIT\n",
       "ERROR: line 1 of 's.tvr': Unknown argument 'MAYBE' to EXPERT\n", "EXPERT MAYBE"},
      {"BIT's error, said without a line end", "BIT S99 1\nQUIT\n",
       "ERROR: line 1 of 's.tvr': BIT index 99 outside 0-27\n", "BIT S99 1"},
      {"BIT without its value", "BIT S1\nQUIT\n",
       "ERROR: line 1 of 's.tvr': missing argument for \n", "BIT S1"},
      {"a swap refused after the member's loop has ended, past comments and blank lines",
       "# heal first\n\nA=B\nSWAP 0\nQUIT\n",
       "ERROR: line 4 of 's.tvr': can't swap one character\n", "SWAP 0"},
      {"a swap refused in another slot", "NEXT\nSWAP 9\nQUIT\n",
       "ERROR: line 2 of 's.tvr': no slot 9 to swap with\n", "SWAP 9"},
      {"an IMPORT refused", "IMPORT none.json\nQUIT\n",
       "ERROR: line 1 of 's.tvr': cannot import 'none.json': No such file or directory\n",
       "IMPORT none.json"},
      {"a line too long to carry out", std::string(256, 'A') + "\nQUIT\n",
       "ERROR: line 1 of 's.tvr': line of more than 255 characters ignored\n",
       std::string(255, 'A') + "..."},
      {"a script without QUIT or ABORT", "A=B\nNEXT\n",
       "ERROR: 's.tvr' ends without QUIT or ABORT\n", ""},
      {"a last line without its line end", "A=B",
       "ERROR: 's.tvr' ends without QUIT or ABORT\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrictFolder folder(c.script);
    RunResult run = folder.strict();
    // Compares the whole of standard error, so a second message from a later line, or a warning
    // beside the first, fails the test too.
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 10);
    // Nothing is drawn or read after the line that got the error; after
    // the last line, its screen.
    if (!c.lastEcho.empty())
      EXPECT_TRUE(run.out.ends_with("\nFILE: " + c.lastEcho + "\n\n")) << run.out;
    else
      EXPECT_TRUE(run.out.ends_with("AF: 25/ 40\n") || run.out.ends_with("AF: 45/ 47\n"))
          << run.out;
    EXPECT_EQ(readFileBytes(folder.dir.file("game.sav")), folder.game);
    // No game.bak and no leftover name: the run stopped before a save put anything in the folder.
    EXPECT_EQ(folder.dir.list(), (Names{"game.sav", "s.tvr"}));
  }
}

// An empty script has no line to blame, so the message names the script alone, as it does for one
// that stops short of QUIT.
TEST(StrictScript, AnEmptyScriptAndAnyScriptAsOpenedAreNamed) {
  StrictFolder empty("");
  RunResult run = empty.strict();
  EXPECT_EQ(run.err, "ERROR: 's.tvr' ends without QUIT or ABORT\n");
  EXPECT_EQ(run.status, 10);
  // A name without a dot is opened with ".TVR", and named so.
  StrictFolder plain("A=Q+\nQUIT\n", "FIX.TVR");
  // The command line says FIX while the folder holds FIX.TVR; the message has to give the name
  // that was opened.
  run = plain.strict({}, "FIX");
  EXPECT_EQ(run.err, "ERROR: line 1 of 'FIX.TVR': 'Q+' gives no value; A unchanged\n");
  EXPECT_EQ(run.status, 10);
}

// The same script goes through both forms, in two folders because each QUIT rewrites game.sav: in
// a shared folder the second run would load what the first had saved.
TEST(StrictScript, AScriptWithoutErrorsRunsAsTheEditingFormRunsIt) {
  const char* kScript = "A=B\n# the others\nNEXT\nG=G+3\nCHANGES\nQUIT\n";
  StrictFolder strict(kScript);
  StrictFolder plain(kScript);
  RunResult strictRun = strict.strict();
  RunResult plainRun = runTavrin(plain.dir.path(), {"game.sav", "elskar", "s.tvr"});
  EXPECT_EQ(strictRun.out, plainRun.out);
  EXPECT_EQ(strictRun.err, "");
  EXPECT_EQ(strictRun.err, plainRun.err);
  EXPECT_EQ(strictRun.status, 0);
  EXPECT_EQ(readFileBytes(strict.dir.file("game.sav")), readFileBytes(plain.dir.file("game.sav")));
  // Without this, two runs that both saved nothing would pass the comparison above.
  EXPECT_NE(readFileBytes(strict.dir.file("game.sav")), strict.game);
  // The backup holds the game as it was loaded, before the edits.
  EXPECT_EQ(readFileBytes(strict.dir.file("game.bak")), strict.game);

  // ABORT ends a strict script as properly as QUIT does: its warning goes to standard error, yet
  // the status is 0 and the game stays as it was.
  StrictFolder aborted("A=B\nABORT\n");
  RunResult run = aborted.strict();
  EXPECT_EQ(run.err, kAbortWarning);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFileBytes(aborted.dir.file("game.sav")), aborted.game);
}

TEST(StrictScript, FilesThatExportWroteStayWhenALineFails) {
  StrictFolder folder("EXPORT kept.json\nA=B+\nQUIT\n");
  RunResult run = folder.strict();
  EXPECT_EQ(run.err, "ERROR: line 2 of 's.tvr': 'B+' gives no value; A unchanged\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_NE(readFileText(folder.dir.file("kept.json")).find("\"first_name\": \"ELSKAR\""),
            std::string::npos);
  EXPECT_EQ(readFileBytes(folder.dir.file("game.sav")), folder.game);
}

// A dry run keeps the messages and statuses of a real one, apart from the note at QUIT. 99999 is 6
// * 16384 + 1695, so the low 14 bits that would be saved are 1695.
TEST(StrictScript, ADryRunGoesAsItWouldAndWritesNothing) {
  const struct {
    const char* what;
    std::string script;
    // The words after the script; -debug and --dry-run may stand together.
    std::vector<std::string> after;
    std::string err;
    int status;
  } cases[] = {
      {"a QUIT", "A=B\nQUIT\n", {"--dry-run"}, kDryRunNote, 0},
      {"a QUIT in debug mode", "A=B\nQUIT\n", {"-debug", "--dry-run"}, kDryRunNote, 0},
      {"an ABORT", "ABORT\n", {"--dry-run"}, kAbortWarning, 0},
      {"a line with an error", "A=B\nC=99999\nQUIT\n", {"--dry-run"},
       "ERROR: line 2 of 's.tvr': C=99999 does not fit in 14 bits and will be saved as 1695\n",
       10},
      {"a script without QUIT", "A=B\n", {"--dry-run"},
       "ERROR: 's.tvr' ends without QUIT or ABORT\n", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrictFolder folder(c.script);
    RunResult run = folder.strict(c.after);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(readFileBytes(folder.dir.file("game.sav")), folder.game);
    // Not even a backup is made, also where the script reaches QUIT.
    EXPECT_EQ(folder.dir.list(), (Names{"game.sav", "s.tvr"}));
    EXPECT_TRUE(run.out.starts_with(end_to_end::kBanner));
  }
  // Debug mode is the editing form's.
  StrictFolder strict("QUIT\n");
  StrictFolder plain("QUIT\n");
  // The plain run does save at its QUIT and the dry one does not, but standard output is the same
  // for both, as the dry run's note goes to standard error.
  EXPECT_EQ(strict.strict({"-debug", "--dry-run"}).out,
            runTavrin(plain.dir.path(), {"game.sav", "elskar", "s.tvr", "-debug"}).out);
}

// The script has a second QUIT that would be reached if the run went on after the failed save. The
// preloaded library makes the rename for the backup fail.
TEST(StrictScript, AQuitThatDoesNotSaveIsTheLinesErrorAndIsNotTriedAgain) {
  StrictFolder folder("A=B\nQUIT\nQUIT\n");
  RunResult run = folder.strict({}, "s.tvr",
                                testing_support::preloading(TAVRIN_SAVE_FAULTS,
                                                            {"TAVRIN_FAIL_RENAME=1"}));
  EXPECT_EQ(run.err,
            "ERROR: line 2 of 's.tvr': could not write output file 'game.sav': backup "
            "'game.bak': Input/output error\n");
  EXPECT_EQ(run.status, 10);
  EXPECT_TRUE(run.out.ends_with("\nFILE: QUIT\n\n")) << run.out;
  EXPECT_EQ(readFileBytes(folder.dir.file("game.sav")), folder.game);
}

// Another program writes the saved game while EXPORT's file is renamed
// into place: the QUIT that follows finds it changed, and a strict run,
// with nobody to say that it may write over it, ends there.
TEST(StrictScript, AQuitOverAGameChangedSinceTheLoadEndsTheRun) {
  StrictFolder folder("A=B\nEXPORT m.json\nQUIT\n");
  // The run's input, output and marker files are kept out of the game's folder, whose listing is
  // checked at the end.
  TempDir io;
  // startTavrin opens the input for reading without creating it, so the file must exist even when
  // empty.
  writeFileText(io.file("in"), "");
  testing_support::RunOptions options = testing_support::preloading(
      TAVRIN_SAVE_FAULTS, {"TAVRIN_DELAY=rename:300", "TAVRIN_DELAY_MARK=" + io.file("renaming")});
  // Started without waiting, since the test has to change the game while the run is still going.
  pid_t child = testing_support::startTavrin(folder.dir.path(),
                                             {"--strict", "game.sav", "elskar", "s.tvr"},
                                             io.file("in"), io.file("out"), io.file("err"),
                                             options);
  bool renaming = false;
  // Polls for the marker file that the preloaded library was told to leave, 2000 times at 5 ms, so
  // for about 10 seconds before giving up. Writing the game earlier could come before the run has
  // loaded it, and then there would be no change to notice.
  for (int wait = 0; wait < 2000 && !(renaming = access(io.file("renaming").c_str(), F_OK) == 0);
       ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(renaming);
  Bytes changed = folder.game;
  // One byte more, so both the size and the contents differ from what was loaded.
  changed.push_back('!');
  writeFileBytes(folder.dir.file("game.sav"), changed);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // startTavrin leaves the raw wait status to its caller, so a normal exit has to be told from a
  // death by signal here.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 10);
  EXPECT_EQ(readFileText(io.file("err")),
            "ERROR: line 3 of 's.tvr': saved game file 'game.sav' has changed since it was "
            "loaded\n");
  // The other program's bytes must survive: neither the edit nor the old game may replace them.
  EXPECT_EQ(readFileBytes(folder.dir.file("game.sav")), changed);
  // m.json is there because the delayed EXPORT did finish; the refused QUIT made no game.bak.
  EXPECT_EQ(folder.dir.list(), (Names{"game.sav", "m.json", "s.tvr"}));
}

// One folder serves all the cases because none of them gets as far as saving. The last case shows
// the order of the checks: the script is opened and announced before the unexpected word after it
// is refused.
TEST(StrictScript, TheCommandLineOfTheForm) {
  StrictFolder folder("QUIT\n");
  const struct {
    std::vector<std::string> args;
    std::string out;  // after the banner
    std::string err;
    // False where the command line is refused before the banner is printed.
    bool banner = true;
  } cases[] = {
      {{"--strict", "game.sav", "elskar", "none.tvr"}, "",
       "ERROR: could not open script file 'none.tvr'\n"},
      {{"--strict", "game.sav", "elskar", "-debug"}, "",
       "ERROR: --strict takes a script before -debug\n", false},
      {{"--strict", "game.sav", "elskar", "s.tvr", "--debug"}, "Taking commands from 's.tvr'...\n",
       "ERROR: unexpected command line '--debug'\nNOTE: the option is -debug\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult run = runTavrin(folder.dir.path(), c.args);
    EXPECT_EQ(run.out, (c.banner ? end_to_end::kBanner : "") + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 10);
  }
  EXPECT_EQ(readFileBytes(folder.dir.file("game.sav")), folder.game);
}

// Stamina is kept in 14 bits and strength in 8: what does not fit is cut
// to its low bits on saving, which may give back the value loaded.
TEST(ValuesAsSaved, ChangesShowWhatTheFileWillHold) {
  // G goes from 52 to 308, and 308 - 256 is 52 again in 8 bits, so the edit would be lost on
  // saving. A=93 fits and gets no "saved as". This is the editing form, where C=16384 does not end
  // the run, so CHANGES is reached.
  StrictFolder folder("C=16384\nG=G+256\nA=B+5\nCHANGES\nABORT\n");
  RunResult run = runTavrin(folder.dir.path(), {"game.sav", "elskar", "s.tvr"});
  EXPECT_NE(run.out.find("\nslot 0: A 41 -> 93, C 512 -> 16384 (saved as 0), G 52 -> 308 (saved "
                         "as 52)\n"),
            std::string::npos)
      << run.out;
  // Through pipes a value above its maximum gets no word.
  EXPECT_EQ(run.err, kAbortWarning);
  EXPECT_EQ(run.status, 0);
}

}  // namespace
