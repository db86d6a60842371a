#include "driver/startup.h"

#include <gtest/gtest.h>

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

}  // namespace
