/*
 * Drives the party loop with typed commands and checks the slots, the members and standard error
 * that come out. PartySession wires a keyboard stream, two captured streams and a fresh party into
 * one PartyLoop. One test steps through editOneMember to see the state after each edit loop, while
 * the others let editParty run until an outcome ends it.
 */
#include "loop/party_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/party_extent.h"
#include "tests/record_fixture.h"
#include "tests/test_support.h"

using testing_support::CapturedStream;

namespace {

// The party loop over four members whose health tells them apart (100,
// 200, 300, 400), with `keyboardText` as the keyboard.
class PartySession {
 public:
  explicit PartySession(const std::string& keyboardText)
      : keyboard_(testing_support::streamOver(keyboardText)) {
    for (int slot = 0; slot < kPartySize; ++slot)
      edit_.party.slots[slot] = testing_support::testRecord({.firstStat = 100 * (slot + 1)});
    startPartyEdit(edit_);
  }
  ~PartySession() { std::fclose(keyboard_); }

  PartyLoop& loop() { return loop_; }
  PartyEdit& edit() { return edit_; }
  std::string err() { return err_.text(); }
  // The health of the member in each slot.
  std::vector<int32_t> healths() const {
    std::vector<int32_t> health;
    for (const CharacterRecord& member : edit_.party.slots) health.push_back(member.health);
    return health;
  }

 private:
  // Members are made in the order they are declared, so state_ finds the streams ready and loop_
  // refers to a state_ and an edit_ that exist.
  std::FILE* keyboard_;
  CapturedStream out_;
  CapturedStream err_;
  RunState state_{{keyboard_}, keyboard_, out_.get(), err_.get(), false, false};
  PartyEdit edit_;
  PartyLoop loop_{state_, edit_};
};

TEST(PartyLoop, MovesWrapAroundAndASwapKeepsTheCurrentSlot) {
  PartySession session("PREV\nNEXT\nNEXT\nSWAP 3\nA=7\nQUIT\n");
  // The slot after each of the first four commands: PREV from 0 gives (0 + 3) % 4 = 3, NEXT gives
  // (3 + 1) % 4 = 0, then 1, and the swap leaves it at 1.
  const int32_t slots[] = {3, 0, 1, 1};
  for (int32_t slot : slots) {
    EXPECT_FALSE(endsEditing(editOneMember(session.loop())));
    EXPECT_EQ(session.edit().currentSlot, slot);
  }
  EXPECT_EQ(editOneMember(session.loop()), EditOutcome::kQuit);
  // The swap made the healths 100, 400, 300, 200, and A=7 then changed slot 1, which held the
  // member from slot 3.
  EXPECT_EQ(session.healths(), (std::vector<int32_t>{100, 7, 300, 200}));
  EXPECT_EQ(session.edit().loadedSlot[1], 3);
  EXPECT_EQ(session.err(), "");
}

TEST(PartyLoop, RefusedSwapsSayWhyAndLeaveThePartyAsItWas) {
  const struct {
    std::string line;
    int32_t bitsInFile;
    std::string err;
  } cases[] = {
      {"SWAP 7", kPartyBits, "ERROR: no slot 7 to swap with\n"},
      {"SWAP 4", kPartyBits, "ERROR: no slot 4 to swap with\n"},
      {"SWAP -1", kPartyBits, "ERROR: no slot -1 to swap with\n"},
      {"SWAP -10", kPartyBits, "ERROR: no slot -10 to swap with\n"},
      {"SWAP -20", kPartyBits, "ERROR: no slot -20 to swap with\n"},
      {"SWAP 2147483647", kPartyBits, "ERROR: no slot 2147483647 to swap with\n"},
      {"SWAP 0", kPartyBits, "ERROR: can't swap one character\n"},
      {"SWAP 3", kPartyBits - 1, "ERROR: slot 3 runs past the end of the file; not swapped\n"},
      {"SWAP 3", 3 * kRecordBits, "ERROR: slot 3 runs past the end of the file; not swapped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " in " + std::to_string(c.bitsInFile) + " bits");
    PartySession session(c.line + "\nQUIT\n");
    session.edit().bitsInFile = c.bitsInFile;
    // A refused swap does not end the editing, so a second edit loop reads QUIT.
    EXPECT_EQ(editParty(session.loop()), EditOutcome::kQuit);
    EXPECT_EQ(session.err(), c.err);
    EXPECT_EQ(session.healths(), (std::vector<int32_t>{100, 200, 300, 400}));
    EXPECT_EQ(session.edit().currentSlot, 0);
  }
}

TEST(PartyLoop, QuitAbortAndTheEndOfInputEndTheEditing) {
  PartySession aborted("NEXT\nABORT\n");
  EXPECT_EQ(editParty(aborted.loop()), EditOutcome::kAbort);
  EXPECT_EQ(aborted.edit().currentSlot, 1);
  // After NEXT the second edit loop finds no more input.
  PartySession ended("NEXT\n");
  EXPECT_EQ(editParty(ended.loop()), EditOutcome::kEndOfInput);
}

}  // namespace
