#include "driver/startup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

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

}  // namespace
