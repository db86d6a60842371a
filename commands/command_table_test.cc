#include "commands/command_table.h"

#include <gtest/gtest.h>

#include <set>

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

// A comment is known by its first character other than a blank or a tab,
// whatever follows; the other words end at the first blank.
TEST(CommandTable, EachLineGoesToOneRowWithItsArgument) {
  struct Case {
    std::string_view line, word, argument;
  };
  const Case cases[] = {
      {"# A=5", "#", "# A=5"},         {"  \t#QUIT", "#", "  \t#QUIT"},
      {"#", "#", "#"},                 {"QUIT", "QUIT", ""},
      {"SWAP 2", "SWAP", "2"},         {"SWAP  2 3", "SWAP", " 2 3"},
      {"A=5 # NOTE", "", "A=5 # NOTE"}, {"", "", ""},
      {"  QUIT", "", "  QUIT"},        {"QUIT#", "", "QUIT#"},
  };
  for (const Case& c : cases) {
    CommandCall call = commandForLine(c.line);
    EXPECT_EQ(call.command.word, c.word) << '"' << c.line << '"';
    EXPECT_EQ(call.argument, c.argument) << '"' << c.line << '"';
  }
}

}  // namespace
