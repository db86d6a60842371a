#include "edits/party_changes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/record_fixture.h"
#include "tests/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The sample leader's first stats in slot 0 (A 41, B 88), then members whose
// stats count up from 100, 200 and 300; every group bit clear.
void fillParty(PartyEdit& edit) {
  for (int slot = 0; slot < kPartySize; ++slot)
    edit.party.slots[slot] = testing_support::testRecord({.firstStat = 100 * slot});
  edit.party.slots[0].health = 41;
  edit.party.slots[0].healthMax = 88;
  startPartyEdit(edit);
}

// Each case edits the party as the edit loops would and then lists it
// with the current member's stats of the moment.
struct PartyCase {
  const char* name;
  std::function<void(PartyEdit&, StatTable&)> edit;
  Lines lines;
};

void expectLines(const std::vector<PartyCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PartyEdit edit;
    fillParty(edit);
    StatTable shown = statsOf(edit.party.slots[0]);
    c.edit(edit, shown);
    EXPECT_EQ(partyChanges(edit, shown), c.lines);
  }
}

TEST(PartyChanges, OneLinePerChangedOrMovedSlot) {
  expectLines({
      {"nothing", [](PartyEdit&, StatTable&) {}, {}},
      {"the example: A=88 and BIT S5 1 in slot 0, SWAP 2 in slot 1",
       [](PartyEdit& edit, StatTable& shown) {
         shown.values[0] = 88;
         edit.party.slots[0].bitsF0[5] = '1';
         storeStats(shown, edit.party.slots[0]);
         edit.currentSlot = 1;
         shown = statsOf(edit.party.slots[1]);
         swapMembers(edit, 1, 2);
         shown = statsOf(edit.party.slots[1]);
       },
       {"slot 0: A 41 -> 88, S5 0 -> 1", "slot 1 (was slot 2): moved",
        "slot 2 (was slot 1): moved"}},
      {"moved only",
       [](PartyEdit& edit, StatTable& shown) {
         swapMembers(edit, 0, 3);
         shown = statsOf(edit.party.slots[0]);
       },
       {"slot 0 (was slot 3): moved", "slot 3 (was slot 0): moved"}},
      {"changed and moved",
       [](PartyEdit& edit, StatTable& shown) {
         swapMembers(edit, 0, 1);
         shown = statsOf(edit.party.slots[0]);
         shown.values[2] = -5;
       },
       {"slot 0 (was slot 1): C 102 -> -5 (saved as 16379)", "slot 1 (was slot 0): moved"}},
  });
}

TEST(PartyChanges, EachChangeOfAMemberInTheOrderOfItsFields) {
  expectLines({
      {"stats in letter order, then bits by group and index",
       [](PartyEdit& edit, StatTable& shown) {
         edit.currentSlot = 2;
         shown = statsOf(edit.party.slots[2]);
         shown.values[17] = 2000;
         shown.values[0] = 7;
         CharacterRecord& member = edit.party.slots[2];
         member.bitsF4[63] = '1';
         member.bitsF0[27] = '1';
         member.bitsF0[3] = '1';
         member.bitsF3[0] = '1';
       },
       {"slot 2: A 200 -> 7, R 217 -> 2000 (saved as 208), S3 0 -> 1, S27 0 -> 1, V0 0 -> 1, "
        "W63 0 -> 1"}},
      {"the current member counts with its stats of the moment",
       [](PartyEdit& edit, StatTable& shown) {
         edit.party.slots[1].healthMax = 555;  // stale in the record: the loop's table wins
         edit.currentSlot = 1;
         shown = statsOf(edit.loadedParty.slots[1]);
         shown.values[1] = 9;
         edit.party.slots[3].health = 1;  // another slot's record counts as it stands
       },
       {"slot 1: B 101 -> 9", "slot 3: A 300 -> 1"}},
      {"more than four bits of a group are counted, four are listed",
       [](PartyEdit& edit, StatTable&) {
         CharacterRecord& member = edit.party.slots[0];
         for (int i = 0; i < 4; ++i) member.bitsF1[i] = '1';
         for (int i = 0; i < 5; ++i) member.bitsF2[2 * i] = '1';
         for (char& bit : member.bitsF4) bit = '1';
         member.bitsF3[1] = '1';
       },
       {"slot 0: T0 0 -> 1, T1 0 -> 1, T2 0 -> 1, T3 0 -> 1, U: 5 bits changed, V1 0 -> 1, "
        "W: 64 bits changed"}},
      {"changed back",
       [](PartyEdit& edit, StatTable& shown) {
         shown.values[0] = 41;
         edit.party.slots[0].bitsF1[0] = '0';
       },
       {}},
  });
}

using Changes = std::vector<std::string>;

// The fields besides the stats and bits, as an import can change them.
Changes listed(const CharacterRecord& loaded, const CharacterRecord& now) {
  Changes changes;
  for (const FieldNames& name : kNameFields) listFieldChange(name, loaded, now, changes);
  for (const FieldNames& number : kSmallNumbers) listFieldChange(number, loaded, now, changes);
  listFieldChange(kTailField, loaded, now, changes);
  return changes;
}

TEST(PartyChanges, NamesSmallNumbersAndTheTail) {
  const CharacterRecord loaded = testing_support::variedRecord();  // TOVIK QUICKFINGERS, 2, 1
  const struct {
    const char* what;
    std::function<void(CharacterRecord&)> change;
    Changes changes;
  } cases[] = {
      {"nothing", [](CharacterRecord&) {}, {}},
      {"first name",
       [](CharacterRecord& r) { std::memcpy(r.firstName, "ELSKAR\0", 7); },
       {"first \"TOVIK\" -> \"ELSKAR\""}},
      {"a code after a NUL",
       [](CharacterRecord& r) { r.firstName[6] = 'X'; },
       {"first \"TOVIK\" -> \"TOVIK\""}},
      {"second name emptied",
       [](CharacterRecord& r) { std::memset(r.secondName, 0, sizeof r.secondName); },
       {"second \"QUICKFINGERS\" -> \"\""}},
      {"both small numbers",
       [](CharacterRecord& r) {
         r.smallValue1 = 0;
         r.smallValue2 = 3;
       },
       {"small1 2 -> 0", "small2 1 -> 3"}},
      {"one tail bit",
       [](CharacterRecord& r) { r.tailBits[545] = r.tailBits[545] == '0' ? '1' : '0'; },
       {"tail changed"}},
      {"a whole other member", [](CharacterRecord& r) { r = testing_support::testRecord(); },
       {"first \"TOVIK\" -> \"MAELIS\"", "second \"QUICKFINGERS\" -> \"GREY\"", "small1 2 -> 0",
        "small2 1 -> 0", "tail changed"}},
      {"stats and bits alone",
       [](CharacterRecord& r) {
         r.health = 999;
         r.bitsF0[0] = r.bitsF0[0] == '0' ? '1' : '0';
       },
       {}},
  };
  for (const auto& c : cases) {
    CharacterRecord now = loaded;
    c.change(now);
    EXPECT_EQ(listed(loaded, now), c.changes) << c.what;
  }
}

// Two parties of members alike but for their first names and health.
Party partyOf(const std::array<const char*, kPartySize>& names,
              const std::array<int32_t, kPartySize>& health) {
  Party party;
  for (int slot = 0; slot < kPartySize; ++slot) {
    party.slots[slot] = testing_support::testRecord({.firstName = names[slot], .statStep = 0});
    party.slots[slot].health = health[slot];
  }
  return party;
}

TEST(PartyChanges, DifferencesOfTwoPartiesAreSlotWithSlot) {
  const Party from = partyOf({"ELSKAR", "BRYNNA", "TOVIK", "MAELIS"}, {41, 95, 23, 60});
  const struct {
    const char* what;
    Party to;
    Lines lines;
  } cases[] = {
      {"the same party", from, {}},
      {"a stat in one slot, a name in another",
       partyOf({"ELSKAR", "BRYNNA", "TOVIK", "MAEL"}, {41, 120, 23, 60}),
       {"slot 1: A 95 -> 120", "slot 3: first \"MAELIS\" -> \"MAEL\""}},
      {"two members exchanged: no move is looked for",
       partyOf({"BRYNNA", "ELSKAR", "TOVIK", "MAELIS"}, {95, 41, 23, 60}),
       {"slot 0: first \"ELSKAR\" -> \"BRYNNA\", A 41 -> 95",
        "slot 1: first \"BRYNNA\" -> \"ELSKAR\", A 95 -> 41"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(partyDifferences(from, c.to), c.lines);
  }
}

TEST(PartyChanges, PrintsEachLineOrNoChanges) {
  const struct {
    Lines lines;
    std::string printed;
  } cases[] = {
      {{}, "No changes\n"},
      {{"slot 0: A 41 -> 88", "outside the party: 3 bits differ"},
       "slot 0: A 41 -> 88\noutside the party: 3 bits differ\n"},
  };
  for (const auto& c : cases) {
    testing_support::CapturedStream out;
    printChangeLines(out.get(), c.lines);
    EXPECT_EQ(out.text(), c.printed);
  }
}

}  // namespace
