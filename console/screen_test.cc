/*
 * Draws whole characters and compares the exact text, so padding, trailing blanks and line ends
 * all count. sampleRecord gives the character, and screen draws it with slot 0 into a captured
 * stream that is no terminal. The tests of the caret notation and of the slot draw on a
 * pseudo-terminal instead, since both depend on the kind of stream, and skip where none can be
 * had.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/record_fixture.h"
#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

// TOVIK THE BOLD, stats 1, 11, 21, ... and every third group bit set.
CharacterRecord sampleRecord() {
  return testing_support::testRecord(
      {.firstName = "TOVIK", .secondName = "THE BOLD", .statStep = 10, .bitPeriod = 3});
}

std::string screen(const CharacterRecord& record, const std::string& status, bool keyboard,
                   bool expert) {
  CapturedStream out;
  drawCharacterScreen(out.get(), record, statsOf(record), status, keyboard, expert, 0);
  return out.text();
}

TEST(Screen, FullScreenForTheKeyboard) {
  EXPECT_EQ(screen(sampleRecord(), "", true, false),
            "\n"
            "\tTOVIK THE BOLD                \n"
            "A/B>\tHealth:       1/ 11\n"
            "C/D>\tStamina:     21/ 31\n"
            "E/F>\tMana:        41/ 51\n"
            "G/H>\tStrength:    61/ 71\n"
            "I/J>\tDexterity:   81/ 91\n"
            "K/L>\tWisdom:     101/111\n"
            "M/N>\tVitality:   121/131\n"
            "O/P>\tAnti-Magic: 141/151\n"
            "Q/R>\tAnti-Fire:  161/171\n");
}

TEST(Screen, ExpertModeAddsTheBitGroups) {
  std::string text = screen(sampleRecord(), "Expert mode activated", true, true);
  // The status has 21 characters; its line feed is the 22nd.
  EXPECT_EQ(text.substr(0, 22), "Expert mode activated\n");
  std::string groups = text.substr(text.find("S>"));
  EXPECT_EQ(groups,
            "S>\tF0: 1001001001001001001001001001\n"
            "T>\tF1: 1001001001001001001001\n"
            "U>\tF2: 1001001001001001001001001001001001001001001001001001001001001\n"
            "V>\tF3: 10\n"
            "W>\tF4: 1001001001001001001001001001001001001001001001001001001001001001\n");
  // One line for the status, one for the names, nine for the stat pairs and five for the groups
  // make 16.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
}

TEST(Screen, ShortScreenForAScriptEvenInExpertMode) {
  EXPECT_EQ(screen(sampleRecord(), "", false, true),
            "\n"
            "\tTOVIK THE BOLD                \n"
            "  H:  1/ 11   S: 21/ 31   M: 41/ 51\n"
            "Str: 61/ 71 Dex: 81/ 91 Wis:101/111\n"
            "Vit:121/131  AM:141/151  AF:161/171\n");
}

TEST(Screen, NamesEndAtTheirLengthOrTheirFirstNul) {
  CharacterRecord record = sampleRecord();
  // Neither copy brings a NUL along, so nothing in the copied bytes marks the end of a name.
  std::memcpy(record.firstName, "ELSKARS", 7);
  std::memcpy(record.secondName, "OF THE DEEPWOOD", 15);
  // Three columns are the least a value takes, not the most: 12345 pushes the rest of the line to
  // the right, and -7 gets one blank.
  record.health = 12345;
  record.healthMax = -7;
  std::string text = screen(record, "", true, false);
  EXPECT_NE(text.find("\tELSKARS OF THE DEEPWOOD         \n"), std::string::npos);
  EXPECT_NE(text.find("Health:     12345/ -7\n"), std::string::npos);

  std::memcpy(record.firstName, "AB\0CD\0E", 7);
  // One NUL in front empties the second name although its old letters still follow; all 24 columns
  // are then padding.
  std::memcpy(record.secondName, "", 1);
  EXPECT_NE(screen(record, "", true, false).find("\tAB " + std::string(24, ' ') + "\n"),
            std::string::npos);
}

TEST(Screen, ControlCharactersReachATerminalInCaretNotationOnly) {
  CharacterRecord record = sampleRecord();
  std::memcpy(record.firstName, "EL\x1b]0;", 6);
  std::memcpy(record.secondName, "X\x07\x7f\tY", 6);  // with its NUL
  const std::string status = "Unknown argument '\x1b[2J' to EXPERT";
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  drawCharacterScreen(terminal.get(), record, statsOf(record), status, false, false, 2);
  std::string shown = terminal.text();
  // The second name is padded after the change to caret notation: X, ^G, ^?, the tab and Y make 7
  // characters, which leaves 17 blanks of 24.
  EXPECT_EQ(shown.substr(0, shown.find("  H:")),
            "Unknown argument '^[[2J' to EXPERT\n"
            "\tEL^[]0; X^G^?\tY" + std::string(17, ' ') + "  (slot 2)\n");
  // Anything but a terminal gets the bytes as they are.
  std::string raw = screen(record, status, false, false);
  // Unchanged, the same name is 5 characters long and gets 19 blanks.
  EXPECT_EQ(raw.substr(0, raw.find("  H:")),
            status + "\n\tEL\x1b]0; X\x07\x7f\tY" + std::string(19, ' ') + "\n");
}

// At a terminal the names line says which slot SWAP would take the member
// from, on both forms of the screen; anything else gets the line as it was.
TEST(Screen, TheNamesLineShowsTheSlotAtATerminalOnly) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  for (bool keyboard : {true, false})
    drawCharacterScreen(terminal.get(), sampleRecord(), statsOf(sampleRecord()), "", keyboard,
                        true, 3);
  std::string shown = terminal.text();
  const std::string names = "\tTOVIK THE BOLD" + std::string(16, ' ') + "  (slot 3)\n";
  EXPECT_EQ(shown.substr(0, 1 + names.size()), "\n" + names);
  // Nothing else on either form has a parenthesis, so two of them mean one slot for each drawing.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '('), 2);
  // The first line feed ends the full screen, the second is the empty status line of the short
  // one.
  EXPECT_NE(shown.find("\n\n" + names + "  H:  1/ 11"), std::string::npos);
  EXPECT_EQ(screen(sampleRecord(), "", true, false).substr(0, 36),
            "\n\tTOVIK THE BOLD" + std::string(16, ' ') + "\nA/B");
}

}  // namespace
