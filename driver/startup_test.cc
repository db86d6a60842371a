#include "driver/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

TEST(Startup, ScriptNamesWithoutADotGetTheDefaultExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"party", "party.TVR"},
      {"-DEBUG", "-DEBUG.TVR"},
      {"party.txt", "party.txt"},
      {"party.", "party."},
      {"../scripts/party", "../scripts/party"},
      {"scripts/heal", "scripts/heal.TVR"},
  };
  for (const auto& [argument, name] : cases) EXPECT_EQ(scriptFileName(argument), name) << argument;
}

// The run goes on (nothing returned) or ends with the status start-up names.
TEST(Startup, EndsTheRunOnlyWithANamedStatus) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<ExitStatus> status;
  };
  const Case cases[] = {
      {{"tavrin", "--version"}, ExitStatus::kSuccess},
      {{"tavrin", "--help"}, ExitStatus::kSuccess},
      {{"tavrin", "GAME.SAV"}, ExitStatus::kFailure},
      {{"tavrin", "--json", "GAME.SAV"}, ExitStatus::kFailure},
      {{"tavrin", "--json", "GAME.SAV", "ARDEN"}, std::nullopt},
      {{"tavrin", "--restore", "GAME.SAV", "1"}, std::nullopt},
      {{"tavrin", "--restore", "GAME.SAV", "1", "--now"}, ExitStatus::kFailure},
      {{"tavrin", "--GAME.SAV", "ARDEN"}, ExitStatus::kFailure},
      {{"tavrin", "./--GAME.SAV", "ARDEN"}, std::nullopt},
      {{"tavrin", "GAME.SAV", "ARDEN", "-debug"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    RunState state{{stdin}, stdin, sink, sink, false, false};
    CommandLine commandLine;
    EXPECT_EQ(startUp(static_cast<int>(c.argv.size()), c.argv.data(), state, commandLine), c.status)
        << c.argv.size() << " arguments, the second " << c.argv[1];
    std::fclose(sink);
  }
  static_assert(exitCode(ExitStatus::kSuccess) == 0 && exitCode(ExitStatus::kFailure) == 10);
  static_assert(exitCode(ExitStatus::kDifferent) == 1);
}

// Without a name of its own, the new game's party is found by the old one's.
TEST(Startup, TheDiffFormNamesTwoGamesAndTheLeaderInEach) {
  struct Case {
    std::vector<const char*> argv;
    const char* newLeader;
  };
  const Case cases[] = {
      {{"tavrin", "--diff", "Old.sav", "New.sav", "elskar"}, "ELSKAR"},
      {{"tavrin", "--diff", "Old.sav", "New.sav", "elskar", "Brynna"}, "BRYNNA"},
  };
  for (const Case& c : cases) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    RunState state{{stdin}, stdin, sink, sink, false, false};
    CommandLine commandLine;
    EXPECT_EQ(startUp(static_cast<int>(c.argv.size()), c.argv.data(), state, commandLine),
              std::nullopt);
    EXPECT_TRUE(commandLine.diffSaves);
    EXPECT_EQ(commandLine.savePath, "Old.sav");
    EXPECT_EQ(commandLine.newPath, "New.sav");
    EXPECT_EQ(commandLine.leaderName, "ELSKAR");
    EXPECT_EQ(commandLine.newLeaderName, c.newLeader);
    EXPECT_EQ(std::ftell(sink), 0);  // no banner
    std::fclose(sink);
  }
}

const std::string kUsage =
    "\nUSAGE: tavrin <filename> <charname> [scriptname]\n\nParams:\n"
    "  filename -   path to Velmoor saved game file\n"
    "  charname -   the first name of the first character in\n"
    "               in your party (the one in the top left corner)\n"
    "  scriptname - file to take commands from instead of keyboard\n\n";

// Standard error at a terminal gets one line more after the usage text,
// wherever the usage is given; a pipe or a file gets the usage alone.
TEST(Startup, TheUsageTextPointsToHelpAtATerminalOnly) {
  const std::vector<std::vector<const char*>> lines = {
      {"tavrin"}, {"tavrin", "GAME.SAV"}, {"tavrin", "--json", "GAME.SAV"}, {"tavrin", "--help", "x"}};
  for (const std::vector<const char*>& argv : lines) {
    SCOPED_TRACE(argv.size());
    testing_support::PseudoTerminal terminal;
    ASSERT_NE(terminal.get(), nullptr);
    testing_support::CapturedStream file;
    for (std::FILE* err : {terminal.get(), file.get()}) {
      testing_support::CapturedStream out;
      RunState state{{stdin}, stdin, out.get(), err, false, false};
      CommandLine commandLine;
      EXPECT_EQ(startUp(static_cast<int>(argv.size()), argv.data(), state, commandLine),
                ExitStatus::kFailure);
    }
    EXPECT_EQ(terminal.text(), kUsage + "Try 'tavrin --help' for all the forms.\n");
    EXPECT_EQ(file.text(), kUsage);
  }
}

}  // namespace
