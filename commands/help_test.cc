/*
 * Pins down the text of both help printers by printing the real command table into a captured
 * stream and reading it back. One test compares the short text word for word, the next holds it to
 * a width and a number of lines whatever rows the table has, and the last looks in the long text
 * for each row with a usage. A change to the table's words therefore changes the first test's
 * expected text too.
 */
#include "commands/help.h"

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "tests/test_support.h"

namespace {

// The 13 entries fill two columns, seven on the left and six on the right, and four lines on
// stats, bits and numbers follow: 7 + 4 = 11 lines, all that kHelpLines allows.
TEST(Help, FitsBesideTheScreenInTwoColumns) {
  testing_support::CapturedStream out;
  printHelp(out.get(), commandTable());
  EXPECT_EQ(out.text(),
            "QUIT          save, keeping a backup    IMPORT file   read a member from JSON\n"
            "ABORT         end without saving        X=expression  set stat X, as in G=G+5\n"
            "NEXT, PREV    next or previous member   UNDO          undo the last change\n"
            "SWAP n        swap with slot n (0-3)    CHANGES       list the run's changes\n"
            "EXPERT ON|OFF show or hide bits S to W  # text        a comment, doing nothing\n"
            "BIT Gi v      set bit Gi to v (0 or 1)  HELP          show this text\n"
            "EXPORT file   write the member as JSON\n"
            "A/B Health 0-1023, C/D Stamina 0-16383, E/F Mana 0-1023; 0-255: G/H Strength,\n"
            "I/J Dexterity, K/L Wisdom, M/N Vitality, O/P Anti-Magic, Q/R Anti-Fire\n"
            "Bit groups and their bits: S F0 28, T F1 22, U F2 61, V F3 2, W F4 64\n"
            "A number is its leading digits only: SWAP x is slot 0, BIT S0 x sets it to 0.\n");
}

// Whatever rows the table grows, HELP and the full screen after it must fit
// an 80 x 24 terminal, and every row is listed with a few words.
TEST(Help, StaysWithinElevenLinesOfSeventyNineCharacters) {
  testing_support::CapturedStream out;
  printHelp(out.get(), commandTable());
  std::string help = out.text();
  std::size_t lines = 0;
  for (std::size_t start = 0; start < help.size(); ++lines) {
    std::size_t end = help.find('\n', start);
    // Without a closing line feed `end` would be npos, and npos + 1 wraps to 0, so the loop would
    // start over; ASSERT leaves the test first.
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, kHelpWidth) << help.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_LE(lines, kHelpLines);
  for (const Command& command : commandTable()) {
    if (command.usage.empty()) continue;
    EXPECT_FALSE(command.brief.empty()) << command.usage;
    // The right column starts at 40: 14 characters for the usage, 24 for the words, 2 blanks.
    EXPECT_LE(command.brief.size(), 24u) << command.usage;  // two blanks before the right column
    // The blank after the usage keeps it from matching the start of a longer one.
    EXPECT_NE(help.find(std::string(command.usage) + " "), std::string::npos) << command.usage;
  }
}

TEST(Help, TheLongFormListsEveryRowWithItsUsage) {
  testing_support::CapturedStream out;
  printLongHelp(out.get(), commandTable());
  std::string help = out.text();
  for (const Command& command : commandTable()) {
    if (command.usage.empty()) continue;
    // The line feed and two blanks in front tie the match to the start of a line.
    EXPECT_NE(help.find("\n  " + std::string(command.usage) + " "), std::string::npos)
        << command.usage;
  }
  EXPECT_NE(help.find("  X=expression    set stat X to numbers and stat letters joined by + and -,\n"
                      "                  as in A=B (health to its maximum) or G=G+5\n"),
            std::string::npos);
  EXPECT_NE(help.find("  NEXT, PREV      show the next or the previous party member\n"),
            std::string::npos);
  // The long text is not HELP's own.
  EXPECT_NE(help.find("  HELP            list the commands, the stats and the bit groups in short\n"),
            std::string::npos);
  EXPECT_NE(help.find("\nA number is its leading digits only: SWAP x is slot 0, BIT S0 x sets it "
                      "to 0.\n"),
            std::string::npos);
}

}  // namespace
