/*
 * Feeds whole sessions of typed or scripted lines to `editCharacter` and checks what comes back:
 * the outcome, the text on the output and error streams, the record and the undo steps. Most tests
 * go through a fixture that owns the streams and the party, so several edit loops can run on one
 * state, and a script, the expert setting or an undo step can carry from one loop to the next.
 * Tests that need a pseudo-terminal build their run state by hand, since the fixture only captures
 * its streams. Screens are compared either as a full transcript or as the status lines picked out
 * of it, and that list leaves out the first screen drawn.
 */
#include "loop/member_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "edits/stat_table.h"
#include "tests/record_fixture.h"
#include "tests/screen_lines.h"
#include "tests/test_support.h"

using testing_support::CapturedStream;
using testing_support::streamOver;
using testing_support::statusLines;

namespace {

// MAELIS GREY with the stats 1 to 18 and every group bit clear.
CharacterRecord plainRecord() { return testing_support::testRecord(); }

// One or more edit loops over a keyboard and, when given, a script, on a
// party of four plain records.
class EditSession {
 public:
  // Opens the keyboard stream in the initializer list and fills `state_` in the body, because it
  // takes handles from `out_` and `err_`, which are constructed after `keyboard_`.
  explicit EditSession(const std::string& keyboardText,
                       std::optional<std::string> scriptText = std::nullopt)
      : keyboard_(streamOver(keyboardText)) {
    // Input starts out as the keyboard itself; a script, when given, then takes its place as the
    // stream read first, while the keyboard handle stays behind for the hand-over.
    state_ = {{keyboard_}, keyboard_, out_.get(), err_.get(), false, false};
    if (scriptText) state_.input.stream = streamOver(*scriptText);
    // The slots are filled before the party edit is started. `edit(record)` later puts its record
    // into slot 0 without starting again, so undo steps from earlier loops stay in the party.
    for (CharacterRecord& member : party_.party.slots) member = plainRecord();
    startPartyEdit(party_);
  }
  // A loop can end with the script only partly read, as after a scripted QUIT, so the script is
  // closed through the state. The keyboard is closed through its own handle, because the state's
  // input stream may be the script at that point.
  ~EditSession() {
    closeScript(state_);
    std::fclose(keyboard_);
  }

  // One edit loop of `record` in slot 0.
  EditResult edit(CharacterRecord& record) {
    // The loop works on the party's slot and not on the caller's record, so the record is copied
    // in before and back out after. The caller sees the stats as they stand once the loop has
    // stored them.
    party_.party.slots[0] = record;
    EditResult result = editCharacter(state_, party_);
    record = party_.party.slots[0];
    return result;
  }
  // One edit loop of the party's current slot.
  EditResult edit() { return editCharacter(state_, party_); }
  RunState& state() { return state_; }
  PartyEdit& party() { return party_; }
  std::string out() { return out_.text(); }
  std::string err() { return err_.text(); }

 private:
  // `state_` holds plain pointers to the three streams declared above it. Members are destroyed in
  // reverse order, so the captured streams outlive it.
  std::FILE* keyboard_;
  CapturedStream out_;
  CapturedStream err_;
  RunState state_;
  PartyEdit party_;
};


// Each input holds a single line, so a command that failed to end the loop would show up as
// `kEndOfInput` instead. SWAP passes its number on unchecked, even -10 or 2147483647, and a
// missing or unreadable number becomes 0.
TEST(EditLoop, CommandWordsEndTheLoopWithTheirOutcome) {
  const EditResult quit{EditOutcome::kQuit};
  const std::pair<const char*, EditResult> cases[] = {
      {"quit", quit},
      {"Quit", quit},
      {"QUIT now please", quit},
      {"ABORT", {EditOutcome::kAbort}},
      {"next", {EditOutcome::kNext}},
      {"NEXT 3", {EditOutcome::kNext}},
      {"prev x", {EditOutcome::kPrevious}},
      {"SWAP", swapWith(0)},
      {"SWAP x", swapWith(0)},
      {"SWAP 3", swapWith(3)},
      {"swap 1", swapWith(1)},
      {"SWAP -10", swapWith(-10)},  // a slot, never another outcome
      {"SWAP 2147483647", swapWith(2147483647)},
      {"QUIT", quit},
  };
  // A fresh session for each case keeps one line's leftovers from reaching the next.
  for (const auto& [line, outcome] : cases) {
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

// The screen drawn while input comes from a script. It has no bit groups even in expert mode, so
// the script tests expect the same layout before and after `expert on`.
std::string shortScreen(const std::string& status, int health) {
  char healthLine[64];
  std::snprintf(healthLine, sizeof healthLine, "  H:%3d/  2   S:  3/  4   M:  5/  6\n", health);
  return status + "\n\tMAELIS GREY                    \n" + healthLine +
         "Str:  7/  8 Dex:  9/ 10 Wis: 11/ 12\n"
         "Vit: 13/ 14  AM: 15/ 16  AF: 17/ 18\n";
}

using testing_support::kPrompt;

// Keyboard lines are not echoed by the loop, so only screens and prompts appear. The second screen
// shows 50 before the loop has ended, from the working stats; the record gets the value when they
// are stored after the loop.
TEST(EditLoop, KeyboardTranscript) {
  EditSession session("a=50\nQUIT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
  EXPECT_EQ(session.out(), fullScreen("", 1) + kPrompt + fullScreen("", 50) + kPrompt);
  EXPECT_EQ(record.health, 50);
}

// Only one space after EXPERT is dropped, so `EXPERT  ON` has the argument ` ON` and is refused.
// ON and OFF must match in full: neither ONX nor `ON X` switches the mode, which is why it is
// still off at the end.
TEST(EditLoop, StatusLinesShowOnTheNextScreenOnly) {
  EditSession session(
      "EXPERT ON\nexpert off\nEXPERT maybe\nEXPERT\nEXPERT  ON\nEXPERT ONX\nEXPERT OFFICE\n"
      "EXPERT ON X\nA5\n HELLO\nA=1\n=5\nAB=5\n"
      "EXPERT " + std::string(90, 'X') + "\nQUIT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
  // Fifteen lines give fifteen screens, and the first is not in the list, so fourteen entries
  // remain. QUIT draws no screen after itself. In the last entry the text before the argument
  // takes 18 characters, so the cut at 79 keeps 61 of the 90 X's and loses the closing quote.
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

// The setting lives in the run state and not in the loop, so it is still on after `editCharacter`
// has returned.
TEST(EditLoop, ExpertModeAddsBitGroupsToTheFullScreen) {
  EditSession session("expert on\nQUIT\n");
  CharacterRecord record = plainRecord();
  session.edit(record);
  std::string out = session.out();
  EXPECT_EQ(out.find("S>\tF0: "), out.rfind("S>\tF0: "));  // second screen only
  EXPECT_GT(out.find("S>\tF0: "), out.find("Expert mode activated"));
  EXPECT_TRUE(session.state().expertMode);
}

// BIT reports its errors on the error stream and leaves the status line empty, unlike assignments
// and EXPERT. Leaving the index out, as in `BIT S 1`, means index 0.
TEST(EditLoop, BitSetsOneCharacterOfAGroup) {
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
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
    EXPECT_EQ(session.err(), c.err) << c.line;
    const BitGroup& group = *bitGroupOf(c.group);
    // Builds the expected record by making the one change in a copy. A refused line writes '0'
    // over a '0', so the copy stays as it was; its row must still name an index inside the group,
    // such as 27 for the refused 28. Comparing the whole record then also catches a write to a
    // wrong place.
    bitGroupBits(before, group)[c.index] = c.value;
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.line;
    EXPECT_EQ(statusLines(session.out()).front(), "") << c.line;
  }
}

// ABORT differs from QUIT only in the outcome it returns: the loop leaves by its normal condition,
// so the stats are still stored. A caller that wants the old values cannot get them from the
// record's stats.
TEST(EditLoop, AbortStillWritesTheStatsBack) {
  EditSession session("B=77\nABORT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record).outcome, EditOutcome::kAbort);
  EXPECT_EQ(record.healthMax, 77);
}

// Running out of input breaks out of the loop, but the stats are stored after it all the same, so
// 9 reaches the record. A last line without a line feed still counts as a command.
TEST(EditLoop, EndOfKeyboardInput) {
  {
    EditSession session("A=9\n");
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kEndOfInput);
    EXPECT_EQ(record.health, 9);
  }
  {
    EditSession session("QUIT");  // a last line without its line feed
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
  }
}

TEST(EditLoop, LinesLongerThan255CharactersAreNotCarriedOut) {
  // The limit is 255 characters without the line feed. The first line has 258, and a cut after 255
  // would leave `A=0` to be read as a line of its own. The second, fourth and fifth have 256, one
  // too many; the third has exactly 255 and is carried out, which is why it gets the ordinary
  // assignment error.
  const std::string lines[] = {
      "#" + std::string(254, ' ') + "A=0",        // a comment whose cut would set A
      "A=7" + std::string(1, '\0') + std::string(252, 'x'),  // its NUL counted
      std::string(255, ' '),                      // a command line, and one only
      "A=" + std::string(253, '0') + "5",
      "QUIT" + std::string(252, ' '),             // the last, without a line feed
  };
  EditSession session(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n" + lines[3] + "\n" +
                      lines[4]);
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record).outcome, EditOutcome::kEndOfInput);
  const std::string ignored = "ERROR: line of more than 255 characters ignored";
  // Five entries for five lines show that the rest of a long line is thrown away and not read as
  // another line.
  EXPECT_EQ(statusLines(session.out()),
            (std::vector<std::string>{ignored, ignored, "ERROR: incorrect assignment (no =)",
                                      ignored, ignored}));
  EXPECT_EQ(session.err(), "");
  EXPECT_EQ(record.health, 1);
  EXPECT_TRUE(session.party().undoSteps[0].empty());
}

// The carriage return of `A=5\r\n` is neither echoed nor taken as part of the value. After the
// script's last line feed one empty line is read, which clears the status. The next screen is
// still the short one, because it is drawn before the read that finds the end and turns to the
// keyboard; the full layout starts one screen later.
TEST(EditLoop, ScriptLinesAreEchoedAndHandOverWhenExhausted) {
  const std::string active = "Expert mode activated";
  {
    EditSession session("A=6\nQUIT\n", std::string("A=5\r\nexpert on\n"));
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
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
    // With no line feed at the end there is no empty line to read, so the status of `expert on` is
    // still showing when the keyboard prompt appears.
    EditSession session("QUIT\n", std::string("A=5\nexpert on"));
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
    EXPECT_EQ(session.out(), shortScreen("", 1) + "\nFILE: A=5\n\n" + shortScreen("", 5) +
                                 "\nFILE: expert on\n" + shortScreen(active, 5) + kPrompt);
  }
}

// Which stream is read belongs to the run state, so the second loop goes on in the script where
// NEXT left it.
TEST(EditLoop, HandOverCarriesIntoTheNextEditLoop) {
  EditSession session("PREV\n", std::string("NEXT\n"));
  CharacterRecord first = plainRecord();
  CharacterRecord second = plainRecord();
  EXPECT_EQ(session.edit(first).outcome, EditOutcome::kNext);
  EXPECT_FALSE(isKeyboard(session.state()));
  EXPECT_EQ(session.edit(second).outcome, EditOutcome::kPrevious);
  // The second loop reads the empty line before the script's end, then
  // hands over.
  EXPECT_EQ(session.out(), shortScreen("", 1) + "\nFILE: NEXT\n\n" + shortScreen("", 1) +
                               "\nFILE: \n" + shortScreen("", 1) + kPrompt);
  EXPECT_EQ(session.err(), "");
}

// The warning gives the low bits of the value: 2000 - 1024 = 976 for 10 bits, 300 - 256 = 44 for 8
// bits. Negative values wrap the same way, so -1 and -1025 both become 1023. The check is made on
// the computed result: B is 2, so `A=B+1999` warns about 2001.
TEST(EditLoop, ValuesTheSavedGameCannotKeepAreWarnedAbout) {
  const std::pair<const char*, const char*> cases[] = {
      {"A=2000", "WARNING: A=2000 does not fit in 10 bits and will be saved as 976"},
      {"A=1023", ""},
      {"b=1024", "WARNING: B=1024 does not fit in 10 bits and will be saved as 0"},
      {"C=16383", ""},
      {"D=16384", "WARNING: D=16384 does not fit in 14 bits and will be saved as 0"},
      {"G=255", ""},
      {"R=300", "WARNING: R=300 does not fit in 8 bits and will be saved as 44"},
      {"A=0", ""},
      {"E=-1", "WARNING: E=-1 does not fit in 10 bits and will be saved as 1023"},
      {"F=-1025", "WARNING: F=-1025 does not fit in 10 bits and will be saved as 1023"},
      {"Q=2147483647", "WARNING: Q=2147483647 does not fit in 8 bits and will be saved as 255"},
      {"C=-2147483648", "WARNING: C=-2147483648 does not fit in 14 bits and will be saved as 0"},
      {"A=B+1999", "WARNING: A=2001 does not fit in 10 bits and will be saved as 977"},
      {"A= 2000", ""},  // no value, so nothing to warn about
  };
  for (const auto& [line, warning] : cases) {
    EditSession session(std::string(line) + "\nQUIT\n");
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
    EXPECT_EQ(statusLines(session.out()), (std::vector<std::string>{warning})) << line;
  }
  // The stat keeps the whole value; only the saved game cuts it.
  EditSession session("A=2000\nQUIT\n");
  CharacterRecord record = plainRecord();
  session.edit(record);
  EXPECT_EQ(record.health, 2000);
  EXPECT_NE(session.out().find("Health:     2000/  2\n"), std::string::npos);
}

// Assignments and BIT lines share one list of steps, taken back newest first, though the former
// change the working stats and the latter the record. In the third case B becomes 6, then the bit
// and B are undone, which leaves A at 5 and B at its old 2. A step is named by its upper-cased
// line with the spacing kept.
TEST(EditLoop, UndoTakesBackAssignmentsAndBitsOneStepAtATime) {
  const struct {
    const char* input;
    std::vector<std::string> status;  // after each line but the last
    int32_t health;
    int32_t healthMax;
    char bitS5;
  } cases[] = {
      {"A=5\nUNDO\n", {"", "Undone: A=5"}, 1, 2, '0'},
      {"bit s5 1\nundo\n", {"", "Undone: BIT S5 1"}, 1, 2, '0'},
      {"A=5\nB=A+1\nBIT S5 1\nUNDO\nUNDO\n",
       {"", "", "", "Undone: BIT S5 1", "Undone: B=A+1"}, 5, 2, '0'},
      {"A=5\nUNDO\nUNDO\nUNDO\n",
       {"", "Undone: A=5", "Nothing to undo", "Nothing to undo"}, 1, 2, '0'},
      {"UNDO\n", {"Nothing to undo"}, 1, 2, '0'},
      // A step whether or not it changed anything.
      {"A=1\nBIT S5 0\nUNDO\nUNDO\nUNDO\n",
       {"", "", "Undone: BIT S5 0", "Undone: A=1", "Nothing to undo"}, 1, 2, '0'},
      // Lines that change nothing are no steps; nor are EXPERT, HELP or comments.
      {"A=5\nA=05\nAB=5\nBIT S99 1\nBIT S5 2\nEXPERT ON\n# A=7\nUNDO\n",
       {"", "", "ERROR: invalid lvalue", "", "", "Expert mode activated", "", "Undone: A=5"},
       1, 2, '0'},
      {"A=2000\nUNDO now\n",
       {"WARNING: A=2000 does not fit in 10 bits and will be saved as 976", "Undone: A=2000"},
       1, 2, '0'},
      {"  a\t=7\nUNDO\n", {"", "Undone:   A\t=7"}, 1, 2, '0'},
      {"BIT S5 1\nA=9\nUNDO\n", {"", "", "Undone: A=9"}, 1, 2, '1'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EditSession session(std::string(c.input) + "QUIT\n");
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
    EXPECT_EQ(statusLines(session.out()), c.status);
    EXPECT_EQ(record.health, c.health);
    EXPECT_EQ(record.healthMax, c.healthMax);
    EXPECT_EQ(record.bitsF0[5], c.bitS5);
  }
}

TEST(EditLoop, EachMemberKeepsItsStepsAcrossLoopsAndSwaps) {
  // Slot 0: A=10; slot 1: A=20 and A=21; back in slot 0 one UNDO; then
  // slot 0's member goes to slot 2 and its step goes with it.
  EditSession session("A=10\nNEXT\nA=20\nA=21\nPREV\nB=30\nUNDO\nSWAP 2\nUNDO\nUNDO\nQUIT\n");
  PartyEdit& party = session.party();
  EXPECT_EQ(session.edit().outcome, EditOutcome::kNext);
  // The loop returns an outcome but does not move to another member, so the test sets the slot
  // itself, as a caller of `editCharacter` has to.
  party.currentSlot = 1;
  EXPECT_EQ(session.edit().outcome, EditOutcome::kPrevious);
  party.currentSlot = 0;
  EXPECT_EQ(session.edit(), swapWith(2));
  swapMembers(party, 0, 2);  // as the driver swaps
  EXPECT_EQ(party.undoSteps[0].size(), 0u);
  // The only step left is `A=10`, since `B=30` was undone before the swap.
  ASSERT_EQ(party.undoSteps[2].size(), 1u);
  party.currentSlot = 2;
  EXPECT_EQ(session.edit().outcome, EditOutcome::kQuit);
  std::vector<std::string> status = statusLines(session.out());
  // Eleven commands over four loops draw eleven screens, and the first is not listed. Entry 6 is
  // therefore the screen after the first UNDO, entry 7 the opening screen in slot 2, and entries 8
  // and 9 the screens after the two UNDOs there.
  ASSERT_EQ(status.size(), 10u);
  EXPECT_EQ(status[6], "Undone: B=30");
  EXPECT_EQ(status[8], "Undone: A=10");
  EXPECT_EQ(status[9], "Nothing to undo");
  EXPECT_EQ(party.party.slots[2].health, 1);       // slot 0's member, as loaded
  EXPECT_EQ(party.party.slots[1].health, 21);      // untouched by the others' UNDO
  EXPECT_EQ(party.undoSteps[1].size(), 2u);
}

// The report goes straight to the output between the prompt and the next screen, not into the
// status line. It must count the value 5 while the loop is still running, before the stats are
// stored at its end. Once UNDO has brought back 1, nothing differs any more.
TEST(EditLoop, ChangesPrintBeforeTheNextScreen) {
  EditSession session("A=5\nCHANGES please\nUNDO\nchanges\nQUIT\n");
  CharacterRecord record = plainRecord();
  EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
  EXPECT_EQ(session.out(), fullScreen("", 1) + kPrompt + fullScreen("", 5) + kPrompt +
                               "slot 0: A 1 -> 5\n" + fullScreen("", 5) + kPrompt +
                               fullScreen("Undone: A=5", 1) + kPrompt + "No changes\n" +
                               fullScreen("", 1) + kPrompt);
}

// Spaces and tabs may come before the `#`, but a `#` after other text starts no comment: `A=6 #
// six` is an assignment whose right side has no value. EXPERT ON comes first at the keyboard so
// that there is a status for the first comment to clear.
TEST(EditLoop, CommentsDoNothingAtTheKeyboardAndInAScript) {
  const std::string lines = "# QUIT\n  \t#A=5\n#\nA=6 # six\nQUIT\n";
  {
    EditSession session("EXPERT ON\n" + lines);
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
    EXPECT_EQ(statusLines(session.out()),
              (std::vector<std::string>{"Expert mode activated", "", "", "", ""}));
    EXPECT_EQ(record.health, 1);  // "6 # SIX" has no value
  }
  {
    // The keyboard is empty here, so the QUIT that ends the loop must be the script's own.
    EditSession session("", lines);
    CharacterRecord record = plainRecord();
    EXPECT_EQ(session.edit(record).outcome, EditOutcome::kQuit);
    EXPECT_EQ(session.out(), shortScreen("", 1) + "\nFILE: # QUIT\n\n" + shortScreen("", 1) +
                                 "\nFILE:   \t#A=5\n\n" + shortScreen("", 1) + "\nFILE: #\n\n" +
                                 shortScreen("", 1) + "\nFILE: A=6 # six\n\n" +
                                 shortScreen("", 1) + "\nFILE: QUIT\n\n");
    EXPECT_EQ(record.health, 1);
  }
}

// Here the error stream is the terminal. A control character is shown as `^` and the character
// 0x40 above it: 0x1b becomes `^[` and 0x07 becomes `^G`, so the quoted argument cannot act on the
// terminal as an escape sequence.
TEST(EditLoop, BitErrorsQuoteTheirArgumentInCaretNotationAtATerminal) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  CapturedStream out;
  std::FILE* keyboard = streamOver("BIT \x1b]2;X\x07 1\nQUIT\n");
  RunState state{.input = {keyboard}, .keyboard = keyboard,
                 .out = out.get(), .err = terminal.get()};
  PartyEdit party;
  for (CharacterRecord& member : party.party.slots) member = plainRecord();
  startPartyEdit(party);
  EXPECT_EQ(editCharacter(state, party).outcome, EditOutcome::kQuit);
  EXPECT_EQ(terminal.text(), "ERROR: BIT argument '^[]2;X^G 1' invalid\n");
  std::fclose(keyboard);
}

// At a terminal an assignment that changes nothing says so, and a line that
// is no command points to HELP; a pipe or a file gets the silent forms and
// the old text, and the stats end the same either way.
TEST(EditLoop, AtATerminalAssignmentsExplainWhatTheyLeftUnchanged) {
  testing_support::PseudoTerminal terminal;
  if (!terminal.get()) GTEST_SKIP() << "no pseudo-terminal here";
  // The sum's second number has 100 digits and yields no value. The message is cut at 79
  // characters, so after the 8 of its opening only 71 characters of the expression remain and the
  // words after it are lost.
  const std::string sum = "A=1+" + std::string(100, '1');
  const struct {
    std::string line;
    std::string atTerminal;
    std::string elsewhere;
  } cases[] = {
      {"A=B*2", "ERROR: 'B*2' gives no value; A unchanged", ""},
      {"a= 5", "ERROR: ' 5' gives no value; A unchanged", ""},
      {"A = B", "ERROR: ' B' gives no value; A unchanged", ""},
      {"A=05", "ERROR: '05' gives no value; A unchanged", ""},
      {"r=b=c", "ERROR: 'B=C' gives no value; R unchanged", ""},
      {"Q=", "ERROR: '' gives no value; Q unchanged", ""},
      {"A=B+", "ERROR: 'B+' gives no value; A unchanged", ""},
      {"A=\x1b[2J", "ERROR: '^[[2J' gives no value; A unchanged", ""},
      {sum, ("ERROR: '" + sum.substr(2)).substr(0, 79), ""},
      {"NEXTT", "ERROR: incorrect assignment (no =); HELP lists the commands",
       "ERROR: incorrect assignment (no =)"},
      {" QUIT", "ERROR: incorrect assignment (no =); HELP lists the commands",
       "ERROR: incorrect assignment (no =)"},
      {"AB=5", "ERROR: invalid lvalue; the left side is one stat letter, A to R",
       "ERROR: invalid lvalue"},
      {"=5", "ERROR: no lvalue", "ERROR: no lvalue"},
      {"A=B", "", ""},
  };
  // Each case is one edit loop of its line and QUIT; the terminal is read
  // once, at the end, where each loop's status line follows its first prompt.
  auto run = [](std::FILE* out, const std::string& line) {
    // Here it is the output stream that decides between the two wordings; errors are captured in
    // both runs. The party is new in each run, so the returned record shows the effect of the one
    // line alone.
    CapturedStream err;
    std::FILE* keyboard = streamOver(line + "\nQUIT\n");
    RunState state{.input = {keyboard}, .keyboard = keyboard, .out = out, .err = err.get()};
    PartyEdit party;
    for (CharacterRecord& member : party.party.slots) member = plainRecord();
    startPartyEdit(party);
    EXPECT_EQ(editCharacter(state, party).outcome, EditOutcome::kQuit);
    std::fclose(keyboard);
    return party.party.slots[0];
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CapturedStream captured;
    CharacterRecord elsewhere = run(captured.get(), c.line);
    CharacterRecord atTerminal = run(terminal.get(), c.line);
    EXPECT_EQ(statusLines(captured.text()), std::vector<std::string>{c.elsewhere});
    EXPECT_EQ(std::memcmp(&elsewhere, &atTerminal, sizeof elsewhere), 0);
  }
  std::vector<std::string> shown = statusLines(terminal.text());
  // Each loop draws two screens, one before its line and one after, and the very first is not
  // listed, which leaves 2n - 1 entries. The screen after case i's line is entry 2i; the odd
  // entries are the opening screens of later loops. The size is asserted first because the
  // indexing below relies on it.
  ASSERT_EQ(shown.size(), 2 * std::size(cases) - 1);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(shown[2 * i], cases[i].atTerminal) << cases[i].line;
}

}  // namespace
