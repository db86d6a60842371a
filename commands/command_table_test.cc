#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <set>

#include "commands/help.h"
#include "tests/test_support.h"

namespace {

TEST(CommandTable, EachWordHasOneRowAndEverythingElseAssigns) {
  std::set<std::string_view> words;
  for (const Command& command : commandTable()) {
    EXPECT_TRUE(words.insert(command.word).second) << command.word;
    EXPECT_EQ(&commandFor(command.word), &command) << command.word;
  }
  EXPECT_EQ(words.count(""), 1u);  // the assignment row
  for (std::string_view other : {"", "QUITS", "quit", "A=5", "EXPERTON"})
    EXPECT_TRUE(commandFor(other).word.empty()) << other;
}

TEST(CommandTable, HelpListsEveryRowWithItsUsage) {
  testing_support::CapturedStream out;
  printHelp(out.get(), commandTable());
  std::string help = out.text();
  for (const Command& command : commandTable()) {
    if (command.usage.empty()) continue;
    EXPECT_NE(help.find("\n  " + std::string(command.usage) + " "), std::string::npos)
        << command.usage;
  }
  EXPECT_NE(help.find("  X=expression    set stat X to numbers and stat letters joined by + and -,\n"
                      "                  as in A=B (health to its maximum) or G=G+5\n"),
            std::string::npos);
  EXPECT_NE(help.find("  NEXT, PREV      show the next or the previous party member\n"),
            std::string::npos);
}

}  // namespace
