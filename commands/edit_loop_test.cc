/*
 * Runs whole edit loops on streams made from strings and checks how each loop ended, what it left
 * in the record and the text it wrote. An EditSession ties a keyboard, an optional script and two
 * captured outputs to one RunState, so a second edit() goes on where the first stopped reading.
 * Most inputs end in QUIT, because a loop runs until a command or the end of the keyboard input
 * stops it.
 */
#include "commands/edit_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "commands/stat_table.h"
#include "tests/record_fixture.h"
#include "tests/test_support.h"

using testing_support::CapturedStream;
using testing_support::streamOver;

namespace {

// MAELIS GREY with the stats 1 to 18 and every group bit clear.
CharacterRecord plainRecord() { return testing_support::testRecord(); }

// One or more edit loops over a keyboard and, when given, a script.
class EditSession {
 public:
  // Without a script, the keyboard is the input from the start. An empty script string still
  // counts as a script.
  explicit EditSession(const std::string& keyboardText,
                       std::optional<std::string> scriptText = std::nullopt)
      : keyboard_(streamOver(keyboardText)) {
    state_ = {{keyboard_}, keyboard_, out_.get(), err_.get(), false, false};
    // Only the input changes; state_.keyboard keeps the stream that the loop hands over to once
    // the script runs out.
    if (scriptText) state_.input.stream = streamOver(*scriptText);
  }
  ~EditSession() {
    // The keyboard is closed below in either case, so closeScript must leave it open even after
    // the input has been switched to it.
    closeScript(state_);
    std::fclose(keyboard_);
  }

  EditOutcome edit(CharacterRecord& record) { return editCharacter(state_, record); }
  RunState& state() { return state_; }
  std::string out() { return out_.text(); }
  std::string err() { return err_.text(); }

 private:
  std::FILE* keyboard_;
  CapturedStream out_;
  CapturedStream err_;
  // Holds the streams of the members above, so it is declared after them.
  RunState state_;
};

// The first line of every screen after the first: what each command left.
std::vector<std::string> statusLines(const std::string& out) {
  // Typed lines are not echoed, so the text right after a prompt is the status line of the next
  // screen. Script echoes carry no prompt and are not found here.
  std::vector<std::string> lines;
  for (std::size_t at = out.find("\nTAVR> "); at != std::string::npos;
       at = out.find("\nTAVR> ", at + 1)) {
    // 7 is the length of "\nTAVR> ", line feed and blank included.
    std::size_t start = at + 7;
    std::size_t end = out.find('\n', start);
    // Nothing follows the prompt at which QUIT was typed, so that last prompt adds no entry.
    if (end != std::string::npos) lines.push_back(out.substr(start, end - start));
  }
  return lines;
}

TEST(EditLoop, CommandWordsEndTheLoopWithTheirOutcome) {
  // The swap outcomes are 10 plus the slot: SWAP 3 gives 13, while SWAP and SWAP x, having no
  // digits, read as slot 0 and give 10. Words after QUIT, NEXT or PREV change nothing.
  const std::pair<const char*, EditOutcome> cases[] = {
      {"quit", kOutcomeQuit},      {"Quit", kOutcomeQuit},    {"QUIT now please", kOutcomeQuit},
      {"ABORT", kOutcomeAbort},    {"next", kOutcomeNext},    {"NEXT 3", kOutcomeNext},
      {"prev x", kOutcomePrevious}, {"SWAP", 10},             {"SWAP x", 10},
      {"SWAP 3", 13},              {"swap 1", 11},            {"QUIT", kOutcomeQuit},
  };
  for (const auto& [line, outcome] : cases) {
    // No QUIT is added: the line under test must end the loop by itself, or the outcome would be
    // the end of input.
    EditSession session(std::string(line) + "\n");
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record), outcome) << line;
    EXPECT_EQ(session.err(), "") << line;
  }
}

// The screens of plainRecord() with its health set to `health`.
std::string fullScreen(const std::string& status, int health) {
  char healthLine[64];
  std::snprintf(healthLine, sizeof healthLine, "A/B>\tHealth:     %3d/  2\n", health);
  // The status line has its line feed even when empty, so such a screen opens with an empty line.
  return status + "\n\tMAELIS GREY                    \n" + healthLine +
         "C/D>\tStamina:      3/  4\n"
         "E/F>\tMana:         5/  6\n"
         "G/H>\tStrength:     7/  8\n"
         "I/J>\tDexterity:    9/ 10\n"
         "K/L>\tWisdom:      11/ 12\n"
         "M/N>\tVitality:    13/ 14\n"
         "O/P>\tAnti-Magic:  15/ 16\n"
         "Q/R>\tAnti-Fire:   17/ 18\n";
}

// The screen drawn while a script is the input; at the keyboard the loop draws the full one.
std::string shortScreen(const std::string& status, int health) {
  char healthLine[64];
  std::snprintf(healthLine, sizeof healthLine, "  H:%3d/  2   S:  3/  4   M:  5/  6\n", health);
  return status + "\n\tMAELIS GREY                    \n" + healthLine +
         "Str:  7/  8 Dex:  9/ 10 Wis: 11/ 12\n"
         "Vit: 13/ 14  AM: 15/ 16  AF: 17/ 18\n";
}

const std::string kPrompt = "\nTAVR> ";

TEST(EditLoop, KeyboardTranscript) {
  EditSession session("a=50\nQUIT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record), kOutcomeQuit);
  // The first screen is drawn before anything is read, so it still shows health 1; the assignment
  // leaves no message on the second.
  EXPECT_EQ(session.out(), fullScreen("", 1) + kPrompt + fullScreen("", 50) + kPrompt);
  EXPECT_EQ(record.health, 50);
}

TEST(EditLoop, StatusLinesShowOnTheNextScreenOnly) {
  EditSession session(
      "EXPERT ON\nexpert off\nEXPERT maybe\nEXPERT\nEXPERT  ON\nEXPERT ONX\nEXPERT OFFICE\n"
      "EXPERT ON X\nA5\n HELLO\nA=1\n=5\nAB=5\n"
      "EXPERT " + std::string(90, 'X') + "\nQUIT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record), kOutcomeQuit);
  // One entry for each line before QUIT. The argument is all the text after the first blank, so
  // two blanks give ' ON'. The empty entry is A=1, which also shows that the error before it was
  // cleared. The last message keeps its 18 leading characters and 61 of the 90 X, 79 in all, and
  // loses its closing quote.
  std::vector<std::string> expected = {
      "Expert mode activated",
      "Expert mode deactivated",
      "Unknown argument 'MAYBE' to EXPERT",
      "Unknown argument '' to EXPERT",
      "Unknown argument ' ON' to EXPERT",
      "Unknown argument 'ONX' to EXPERT",
      "Unknown argument 'OFFICE' to EXPERT",
      "Unknown argument 'ON X' to EXPERT",
      "ERROR: incorrect assignment (no =)",
      "ERROR: incorrect assignment (no =)",
      "",
      "ERROR: no lvalue",
      "ERROR: invalid lvalue",
      ("Unknown argument '" + std::string(90, 'X')).substr(0, 79),
  };
  EXPECT_EQ(statusLines(session.out()), expected);
  EXPECT_FALSE(session.state().expertMode);
}

TEST(EditLoop, ExpertModeAddsBitGroupsToTheFullScreen) {
  EditSession session("expert on\nQUIT\n");
  CharacterRecord record = plainRecord();
  session.edit(record);
  std::string out = session.out();
  EXPECT_EQ(out.find("S>\tF0: "), out.rfind("S>\tF0: "));  // second screen only
  EXPECT_GT(out.find("S>\tF0: "), out.find("Expert mode activated"));
  EXPECT_TRUE(session.state().expertMode);
}

TEST(EditLoop, BitSetsOneCharacterOfAGroup) {
  // For a refused line, `index` and `value` name a bit that is already '0', so the record expected
  // is the unchanged one. A letter without digits means bit 0, as in BIT S 1. U61 7 is wrong twice
  // and reports the index, which is therefore checked before the value.
  const struct {
    const char* line;
    char group;
    int index;
    char value;
    const char* err;
  } cases[] = {
      {"BIT S5 1", 'S', 5, '1', ""},
      {"bit w63 1", 'W', 63, '1', ""},
      {"BIT S 1", 'S', 0, '1', ""},
      {"BIT V1 1", 'V', 1, '1', ""},
      {"BIT X1 1", 'S', 0, '0', "ERROR: BIT argument 'X1 1' invalid"},
      {"BIT", 'S', 0, '0', "ERROR: BIT argument '' invalid"},
      {"BIT S5", 'S', 5, '0', "ERROR: missing argument for "},
      {"BIT S28 1", 'S', 27, '0', "ERROR: BIT index 28 outside 0-27"},
      {"BIT V-1 1", 'V', 0, '0', "ERROR: BIT index -1 outside 0-1"},
      {"BIT U61 7", 'U', 60, '0', "ERROR: BIT index 61 outside 0-60"},
      {"BIT T3 2", 'T', 3, '0', "ERROR: BIT value 2 must be 0 or 1"},
  };
  for (const auto& c : cases) {
    EditSession session(std::string(c.line) + "\nQUIT\n");
    CharacterRecord record = plainRecord();
    CharacterRecord before = record;
    EXPECT_EQ(session.edit(record), kOutcomeQuit);
    EXPECT_EQ(session.err(), c.err) << c.line;
    const BitGroup& group = *bitGroupOf(c.group);
    // The expected record is built by hand: one character changed in a copy taken before the loop.
    bitGroupBits(before, group)[c.index] = c.value;
    // Comparing all bytes also catches a write to a neighbouring bit, and stats that do not come
    // back the same when the loop stores them at its end.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.line;
    // BIT reports to the error stream and leaves the status line empty.
    EXPECT_EQ(statusLines(session.out()).front(), "") << c.line;
  }
}

TEST(EditLoop, SwapOutsideThePartyIsRefused) {
  // Added to the swap base of 10, -10 would read as 0, which is quit, and -20 as -10, which is
  // abort; 2147483647 would overflow. 4 is the first number past the slots 0 to 3.
  for (const char* number : {"7", "-10", "-20", "-1", "2147483647", "4"}) {
    EditSession session(std::string("SWAP ") + number + "\nQUIT\n");
    CharacterRecord record = plainRecord();
    // Quit is also what an unchecked -10 would give, so the error text below is what tells the two
    // apart.
    EXPECT_EQ(session.edit(record), kOutcomeQuit) << number;
    EXPECT_EQ(session.err(), std::string("ERROR: no slot ") + number + " to swap with\n");
  }
}

// The loop stores the stats however it ends; keeping them out of the file is left to whoever acts
// on the outcome.
TEST(EditLoop, AbortStillWritesTheStatsBack) {
  EditSession session("B=77\nABORT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record), kOutcomeAbort);
  EXPECT_EQ(record.healthMax, 77);
}

TEST(EditLoop, EndOfKeyboardInput) {
  {
    EditSession session("A=9\n");
    CharacterRecord record = plainRecord();
    // The read after A=9 finds no more input and ends the loop, yet the assignment still reaches
    // the record.
    EXPECT_EQ(session.edit(record), kOutcomeEndOfInput);
    EXPECT_EQ(record.health, 9);
  }
  {
    EditSession session("QUIT");  // a last line without its line feed
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record), kOutcomeQuit);
  }
}

TEST(EditLoop, LongLinesAreCutInto255Characters) {
  // 300 characters read as two command lines: "A=" and 253 digits, which
  // are no number, then 45 digits and the line feed.
  std::string line = "A=" + std::string(298, '1');
  EditSession session(line + "\n" + std::string(255, ' ') + "\nQUIT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record), kOutcomeQuit);
  std::vector<std::string> status = statusLines(session.out());
  // Then 255 blanks, and their line feed alone as an empty line.
  ASSERT_EQ(status.size(), 4u);
  // The entries follow the pieces in order: the overlong number, expected to leave no message and
  // health at 1, then the 45 digits, the blanks and the empty line.
  EXPECT_EQ(status[0], "");
  EXPECT_EQ(status[1], "ERROR: incorrect assignment (no =)");
  EXPECT_EQ(status[2], "ERROR: incorrect assignment (no =)");
  EXPECT_EQ(status[3], "");
  EXPECT_EQ(record.health, 1);
}

TEST(EditLoop, ScriptLinesAreEchoedAndHandOverWhenExhausted) {
  const std::string active = "Expert mode activated";
  {
    // The carriage return of the script's first line must not show up in the echo.
    EditSession session("A=6\nQUIT\n", std::string("A=5\r\nexpert on\n"));
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record), kOutcomeQuit);
    // After its last line feed the script yields one more, empty line, which is echoed and clears
    // the status. The next read hands over without a redraw, so a short screen stands before the
    // prompt. Only after A=6 is typed does the full screen come, with the bit groups that the
    // script's "expert on" asked for.
    EXPECT_EQ(session.out(), shortScreen("", 1) + "\nFILE: A=5\n\n" +
                                 shortScreen("", 5) + "\nFILE: expert on\n\n" +
                                 shortScreen(active, 5) + "\nFILE: \n" +
                                 shortScreen("", 5) + kPrompt + fullScreen("", 6) +
                                 "S>\tF0: " + std::string(28, '0') + "\nT>\tF1: " +
                                 std::string(22, '0') + "\nU>\tF2: " + std::string(61, '0') +
                                 "\nV>\tF3: 00\nW>\tF4: " + std::string(64, '0') + "\n" +
                                 kPrompt);
    EXPECT_TRUE(isKeyboard(session.state()));
    EXPECT_EQ(record.health, 6);
  }
  {
    // Here the last script line has no line feed: its echo is one line feed shorter and no empty
    // line follows, so the message is still on the screen at the hand-over.
    EditSession session("QUIT\n", std::string("A=5\nexpert on"));
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record), kOutcomeQuit);
    EXPECT_EQ(session.out(), shortScreen("", 1) + "\nFILE: A=5\n\n" + shortScreen("", 5) +
                                 "\nFILE: expert on\n" + shortScreen(active, 5) + kPrompt);
  }
}

TEST(EditLoop, HandOverCarriesIntoTheNextEditLoop) {
  EditSession session("PREV\n", std::string("NEXT\n"));
  CharacterRecord first = plainRecord();
  CharacterRecord second = plainRecord();
  EXPECT_EQ(session.edit(first), kOutcomeNext);
  // NEXT ended the loop before the script's end was met, so the script is still the input.
  EXPECT_FALSE(isKeyboard(session.state()));
  // PREV stands only in the keyboard text, so this outcome shows that the second loop went on to
  // read it.
  EXPECT_EQ(session.edit(second), kOutcomePrevious);
  // The second loop reads the empty line before the script's end, then
  // hands over.
  EXPECT_EQ(session.out(), shortScreen("", 1) + "\nFILE: NEXT\n\n" + shortScreen("", 1) +
                               "\nFILE: \n" + shortScreen("", 1) + kPrompt);
  EXPECT_EQ(session.err(), "");
}

}  // namespace
