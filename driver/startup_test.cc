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
}

}  // namespace
