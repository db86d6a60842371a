// What the editor says at a terminal beyond the silent forms: the slot on
// the names line, why an assignment left its stat as it was, where HELP is,
// and what QUIT saved. The same runs through a file give the bytes they
// always gave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fixture_builder.h"
#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

using testing_support::PseudoTerminal;
using testing_support::readFileBytes;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::runTavrin;
using testing_support::TempDir;
using testing_support::writeFileBytes;

namespace {

const std::string kBanner =
    "\nTavrin - The Gorvane Editor\n"
    "Version 0.1 BETA\n"
    "Copyright (c) 2026 the Tavrin authors\n"
    "Free software under the MIT licence; see the LICENSE file.\n"
    "It comes with ABSOLUTELY NO WARRANTY, to the extent permitted by law.\n"
    "\n";

const std::string kPrompt = "\nTAVR> ";

// The full screen of the sample's leader or of its second member, with the
// names line's ending (at a terminal, the slot) and the status line given.
std::string leaderScreen(const std::string& status, const std::string& namesEnd) {
  return status + "\n\tELSKAR THE WANDERER            " + namesEnd + "\n" +
         "A/B>\tHealth:      41/ 88\n"
         "C/D>\tStamina:    512/730\n"
         "E/F>\tMana:         9/ 40\n"
         "G/H>\tStrength:    52/ 55\n"
         "I/J>\tDexterity:   47/ 50\n"
         "K/L>\tWisdom:      38/ 44\n"
         "M/N>\tVitality:    49/ 51\n"
         "O/P>\tAnti-Magic:  30/ 35\n"
         "Q/R>\tAnti-Fire:   25/ 40\n";
}

std::vector<uint8_t> sampleGame() {
  return fixtures::buildSavedGame(fixtures::sampleParty(), 8 * 300 + 5, 2048, 7);
}

// A run with standard output on a terminal and the input from a file.
RunResult runAtTerminal(const std::string& cwd, const std::vector<std::string>& args,
                        const std::string& input, PseudoTerminal& terminal) {
  RunOptions options;
  options.outputFd = fileno(terminal.get());
  RunResult run = runTavrin(cwd, args, input, options);
  run.out = terminal.text();
  return run;
}

const std::string kSession = "A=B*2\na = b\nNEXTT\nA=05\nQUIT\n";

TEST(TerminalWords, TheSameRunExplainsItselfAtATerminalOnly) {
  PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  RunResult shown = runAtTerminal(dir.path(), {"game.sav", "elskar"}, kSession, terminal);
  const std::string slot = "  (slot 0)";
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
  PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  mkdir(dir.file("saves").c_str(), 0755);
  writeFileBytes(dir.file("saves/real.sav"), sampleGame());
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
  PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  TempDir dir;
  writeFileBytes(dir.file("game.sav"), sampleGame());
  ASSERT_EQ(mkfifo(dir.file("keys").c_str(), 0600), 0);
  RunOptions options;
  options.outputFd = fileno(terminal.get());
  pid_t child = testing_support::startTavrin(dir.path(), {"game.sav", "ELSKAR"}, dir.file("keys"),
                                             dir.file("out"), dir.file("err"), options);
  int keys = open(dir.file("keys").c_str(), O_WRONLY);
  ASSERT_GE(keys, 0);
  std::string shown;
  for (int tries = 0; tries < 200 && shown.find(kPrompt) == std::string::npos; ++tries)
    shown = terminal.text();
  ASSERT_NE(shown.find(kPrompt), std::string::npos);
  ASSERT_EQ(unlink(dir.file("game.sav").c_str()), 0);
  const std::string quit = "QUIT\nQUIT\n";
  ASSERT_EQ(write(keys, quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
  close(keys);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(terminal.text().ends_with(kPrompt + "Saved 'game.sav'\n"));
  EXPECT_EQ(testing_support::readFileText(dir.file("err")),
            "WARNING: saved game file 'game.sav' has changed since it was loaded; QUIT again to "
            "write over it, or ABORT\n");
  EXPECT_EQ(readFileBytes(dir.file("game.sav")), sampleGame());
  EXPECT_FALSE(std::filesystem::exists(dir.file("game.bak")));
}

}  // namespace
