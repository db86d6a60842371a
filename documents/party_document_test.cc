/*
 * Checks the party document in both directions: a party written as JSON, text read back into
 * optional slots, and those slots put into a party. The tests begin with sampleParty(), and the
 * refusal tests spoil one thing at a time in a document or member that is otherwise good. Records
 * are compared whole through sameRecord(), so a change in any field shows. Where a step is
 * refused, the tests also look at the target, which must be as it was before the call.
 */
#include "documents/party_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "documents/member_document.h"
#include "records/party_extent.h"
#include "tests/record_fixture.h"

namespace {

using Json = nlohmann::ordered_json;

// Gives each slot its own name, first stat (0, 10, 20, 30) and bit period (1 to 4), so that a
// member read from or written to the wrong slot cannot pass for the right one.
Party sampleParty() {
  Party party;
  const char* names[kPartySize] = {"ELSKAR", "BRYNNA", "TOVIK", "MAELIS"};
  for (int slot = 0; slot < kPartySize; ++slot)
    party.slots[slot] = testing_support::testRecord(
        {.firstName = names[slot], .firstStat = 10 * slot, .bitPeriod = slot + 1});
  return party;
}

// The keys come in document order, because ordered_json keeps insertion order; comparing the lists
// therefore checks the order of the keys and not just their presence.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

TEST(PartyDocument, TheFourMembersInSlotOrderWithWhereTheyBegin) {
  Party party = sampleParty();
  std::string text = partyDocument(party, "saves/Game.sav", 2405);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // The 29 characters run from the brace to the end of the format's value, before its closing
  // quote: they pin "format" as the first key and the indent at two blanks.
  EXPECT_EQ(text.substr(0, 29), "{\n  \"format\": \"tavrin-party/1");
  Json document = Json::parse(text);
  EXPECT_EQ(keysOf(document), (std::vector<std::string>{"format", "file", "party_bit", "members"}));
  EXPECT_EQ(document["file"], "saves/Game.sav");
  EXPECT_EQ(document["party_bit"], 2405);
  ASSERT_EQ(document["members"].size(), std::size_t{kPartySize});
  // A member here is the plain member object with "slot" and "bit" added last, in that order.
  std::vector<std::string> memberKeys(kMemberKeys.begin(), kMemberKeys.end());
  memberKeys.push_back("slot");
  memberKeys.push_back("bit");
  for (int slot = 0; slot < kPartySize; ++slot) {
    SCOPED_TRACE(slot);
    Json member = document["members"][static_cast<std::size_t>(slot)];
    EXPECT_EQ(keysOf(member), memberKeys);
    EXPECT_EQ(member["slot"], slot);
    // Members lie 1045 bits apart, so slot 3 of a party at bit 2405 begins at 2405 + 3135 = 5540.
    EXPECT_EQ(member["bit"], 2405 + 1045 * slot);
    // Without the two added keys the rest must equal what memberObject() gives for the same
    // record.
    member.erase("slot");
    member.erase("bit");
    EXPECT_EQ(member, memberObject(party.slots[slot]));
  }
}

TEST(PartyDocument, APathThatIsNoUtf8IsShownWithReplacements) {
  // The byte 0xff occurs in no valid UTF-8, so it must come out as U+FFFD, the three bytes ef bf
  // bd, for the text to parse as JSON.
  std::string text = partyDocument(sampleParty(), "save\xff.sav", 0);
  Json document = Json::parse(text);
  EXPECT_EQ(document["file"], "save\xef\xbf\xbd.sav");
}

TEST(PartyDocument, IsNoMemberDocument) {
  CharacterRecord record = testing_support::testRecord();
  std::string cause;
  EXPECT_FALSE(readMemberDocument(partyDocument(sampleParty(), "g.sav", 0), record, cause));
  EXPECT_EQ(cause, "a whole party; IMPORT takes one member");
}

// Compares the raw bytes, any padding included, so a new field is covered without a change here.
bool sameRecord(const CharacterRecord& a, const CharacterRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PartyDocument, ReadsBackWhatItWroteAndOnlyTheSlotsItGives) {
  Party party = sampleParty();
  PartyMembers members;
  std::string cause;
  ASSERT_TRUE(readPartyDocument(partyDocument(party, "g.sav", 13), members, cause)) << cause;
  for (int slot = 0; slot < kPartySize; ++slot) {
    ASSERT_TRUE(members.slots[static_cast<std::size_t>(slot)]) << slot;
    EXPECT_TRUE(sameRecord(*members.slots[static_cast<std::size_t>(slot)], party.slots[slot]));
  }
  // Two members in any order, blanks after the document; where the
  // document came from is not compared with anything, nor need it be given.
  Json document = Json::parse(partyDocument(party, "g.sav", 13));
  Json& list = document["members"];
  // Both members are copied into the new array before it replaces the old one. Afterwards list[0]
  // is the member of slot 3 and list[1] that of slot 1, so the slot must come from the "slot" key
  // and not from the place in the array.
  list = Json::array({list[3], list[1]});
  list[0]["bit"] = 0;
  // The largest unsigned value does not fit a signed 64-bit integer; it is still an integer of 0
  // or more, so the reader has to take it.
  list[1]["bit"] = UINT64_MAX;
  document["file"] = "another.sav";
  document["party_bit"] = 987654321;
  PartyMembers two;
  ASSERT_TRUE(readPartyDocument(document.dump() + " \t\r\n", two, cause)) << cause;
  EXPECT_FALSE(two.slots[0] || two.slots[2]);
  ASSERT_TRUE(two.slots[1] && two.slots[3]);
  EXPECT_TRUE(sameRecord(*two.slots[3], party.slots[3]));
  document.erase("file");
  document.erase("party_bit");
  document["members"][0].erase("bit");
  ASSERT_TRUE(readPartyDocument(document.dump(), two, cause)) << cause;
}

TEST(PartyDocument, RefusesEveryFaultWithItsCauseAndTheSlot) {
  const Json good = Json::parse(partyDocument(sampleParty(), "g.sav", 13));
  // Each row spoils a fresh copy of the good document. A cause about the list, a member's "slot"
  // or its "bit" names the place in the array, as in "members[2].bit"; one about the member's own
  // contents names the slot, as in "slot 2:". The row that appends a fifth member also repeats
  // slot 0, yet the expected cause is the count.
  const struct {
    const char* cause;
    void (*spoil)(Json&);
  } cases[] = {
      {"not a JSON object", [](Json& d) { d = Json::array(); }},
      {"a single member; --apply takes a whole party", [](Json& d) { d = d["members"][0]; d.erase("slot"); d.erase("bit"); }},
      {"missing key \"members\"", [](Json& d) { d.erase("members"); }},
      {"unknown key \"extra\"", [](Json& d) { d["extra"] = 1; }},
      {"\"format\" is not \"tavrin-party/1\"", [](Json& d) { d["format"] = "tavrin-party/2"; }},
      {"\"format\" is not \"tavrin-party/1\"", [](Json& d) { d["format"] = 1; }},
      {"\"members\" is not an array of 1 to 4 members", [](Json& d) { d["members"] = Json::array(); }},
      {"\"members\" is not an array of 1 to 4 members", [](Json& d) { d["members"].push_back(d["members"][0]); }},
      {"\"members\" is not an array of 1 to 4 members", [](Json& d) { d["members"] = Json::object(); }},
      {"\"members[1]\" is not a JSON object", [](Json& d) { d["members"][1] = 5; }},
      {"missing key \"members[2].slot\"", [](Json& d) { d["members"][2].erase("slot"); }},
      {"\"members[0].slot\" is outside 0 to 3", [](Json& d) { d["members"][0]["slot"] = 4; }},
      {"\"members[0].slot\" is not an integer", [](Json& d) { d["members"][0]["slot"] = "0"; }},
      {"slot 1 given twice", [](Json& d) { d["members"][3]["slot"] = 1; }},
      {"slot 2: \"stats.health\" is outside 0 to 1023", [](Json& d) { d["members"][2]["stats"]["health"] = 5000; }},
      {"slot 3: unknown key \"colour\"", [](Json& d) { d["members"][3]["colour"] = "red"; }},
      {"slot 0: missing key \"tail\"", [](Json& d) { d["members"][0].erase("tail"); }},
      {"\"file\" is not a string", [](Json& d) { d["file"] = nullptr; }},
      {"\"file\" is not a string", [](Json& d) { d["file"] = Json::array({"g.sav"}); }},
      {"\"party_bit\" is not an integer", [](Json& d) { d["party_bit"] = "13"; }},
      {"\"party_bit\" is not an integer", [](Json& d) { d["party_bit"] = 13.5; }},
      {"\"party_bit\" is not an integer", [](Json& d) { d["party_bit"] = Json::array({13}); }},
      {"\"party_bit\" is negative", [](Json& d) { d["party_bit"] = -1; }},
      {"\"party_bit\" is negative", [](Json& d) { d["party_bit"] = INT64_MIN; }},
      {"\"members[2].bit\" is not an integer", [](Json& d) { d["members"][2]["bit"] = "anywhere"; }},
      {"\"members[2].bit\" is not an integer", [](Json& d) { d["members"][2]["bit"] = nullptr; }},
      {"\"members[3].bit\" is negative", [](Json& d) { d["members"][3]["bit"] = -1045; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    Json document = good;
    c.spoil(document);
    PartyMembers members;
    // Slot 1 holds a record beforehand, so the checks below catch a reader that fills slots as it
    // goes: with a fault in slot 3, slots 0 to 2 have already been read by then in document order.
    members.slots[1] = testing_support::testRecord();
    std::string cause;
    EXPECT_FALSE(readPartyDocument(document.dump(), members, cause));
    EXPECT_EQ(cause, c.cause);
    EXPECT_FALSE(members.slots[0] || members.slots[2] || members.slots[3]);
    ASSERT_TRUE(members.slots[1]);
    EXPECT_TRUE(sameRecord(*members.slots[1], testing_support::testRecord()));
  }
  PartyMembers members;
  std::string cause;
  // Written as raw text because a Json object cannot hold the same key twice; the repeated key is
  // reported ahead of the wrong type of "format".
  EXPECT_FALSE(readPartyDocument("{\"format\": 1, \"format\": 2}", members, cause));
  EXPECT_EQ(cause, "key \"format\" given twice");
  EXPECT_FALSE(readPartyDocument("hello", members, cause));
  EXPECT_EQ(cause, "not valid JSON at line 1, column 1");
}

// The parser stops at a NUL byte as at the end of its input; a document
// followed by one, or by anything but blanks, is refused at that byte.
TEST(PartyDocument, NothingButBlanksFollowsTheDocument) {
  const std::string good = partyDocument(sampleParty(), "g.sav", 13);
  // The document ends with a line feed, so whatever is appended starts at column 1 of the line
  // after the last one counted.
  const std::size_t lines = static_cast<std::size_t>(std::count(good.begin(), good.end(), '\n'));
  const std::string last = "line " + std::to_string(lines + 1) + ", column ";
  // Strings with a NUL byte are built with their length, since a plain literal would be cut at the
  // NUL. Two blanks and a NUL put the fault at column 3; a line feed and a NUL put it at column 1
  // one line further down. A form feed is refused as well, as it is not among JSON's blanks.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1, '\0'), last + "1"},
      {std::string("  \0", 3), last + "3"},
      {std::string("\0{}", 3), last + "1"},
      {std::string("\0garbage", 8), last + "1"},
      {std::string("\n\0", 2), "line " + std::to_string(lines + 2) + ", column 1"},
      {"x", last + "1"},
      {"{}", last + "1"},
      {"\f", last + "1"},
  };
  for (const auto& [after, place] : cases) {
    SCOPED_TRACE(testing::PrintToString(after));
    PartyMembers members;
    std::string cause;
    EXPECT_FALSE(readPartyDocument(good + after, members, cause));
    EXPECT_EQ(cause, "not valid JSON at " + place);
    EXPECT_FALSE(members.slots[0]);
  }
  // A NUL byte within the document is refused where it stands.
  std::string inside = good;
  // Overwrites the K of the name, so the NUL stands inside a string value and the length of the
  // text stays the same.
  inside[good.find("ELSKAR") + 3] = '\0';
  PartyMembers members;
  std::string cause;
  EXPECT_FALSE(readPartyDocument(inside, members, cause));
  EXPECT_NE(cause.find("not valid JSON at line "), std::string::npos);
  // Here the NUL is inserted instead: 20 bytes in is after "tavri" in the format's value, with the
  // whole rest of the document behind it.
  EXPECT_FALSE(readPartyDocument(good.substr(0, 20) + '\0' + good.substr(20), members, cause));
  EXPECT_NE(cause.find("not valid JSON at line "), std::string::npos);
}

// The file ends 330 bits into slot 3: its mana lies in the file, the
// maximum of mana and every field after it do not.
TEST(PartyDocument, ASlotPastTheEndTakesOnlyWhatLeavesThoseBitsAlone) {
  const int32_t held = 3 * kRecordBits + 330;
  const Party loaded = sampleParty();
  const struct {
    RecordField changed;
    bool taken;
  } cases[] = {{RecordField::mana, true}, {RecordField::manaMax, false},
               {RecordField::antiFireMax, false}, {RecordField::firstName, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.changed));
    PartyMembers members;
    members.slots[1] = loaded.slots[3];  // slot 1 lies whole in the file
    CharacterRecord member = loaded.slots[3];
    // Exactly one field differs from the loaded member, so the outcome hangs on that field alone.
    // The name is text and has to be changed apart from the number fields.
    if (c.changed == RecordField::firstName)
      member.firstName[0] = 'X';
    else
      setNumberField(member, c.changed, numberField(member, c.changed) + 1);
    members.slots[3] = member;
    Party party = loaded;
    std::string cause;
    EXPECT_EQ(applyPartyMembers(members, held, party, cause), c.taken);
    if (c.taken) {
      EXPECT_TRUE(sameRecord(party.slots[3], member));
      EXPECT_TRUE(sameRecord(party.slots[1], loaded.slots[3]));
    } else {
      EXPECT_EQ(cause, "slot 3 runs past the end of the file");
      // Slot 1 was given a different member that would have been acceptable by itself. The whole
      // party must still be unchanged, so every slot has to be checked before the first one is
      // written.
      EXPECT_EQ(std::memcmp(&party, &loaded, sizeof party), 0);
    }
  }
  // Slot 3 as loaded is taken; a party held whole takes anything.
  PartyMembers same;
  same.slots[3] = loaded.slots[3];
  Party party = loaded;
  std::string cause;
  EXPECT_TRUE(applyPartyMembers(same, held, party, cause));
  // This field lies past the end in the cases above, where changing it was refused; with all of
  // the party's bits in the file the same change goes through.
  same.slots[3]->antiFireMax = 7;
  EXPECT_TRUE(applyPartyMembers(same, kPartyBits, party, cause));
  EXPECT_EQ(party.slots[3].antiFireMax, 7);
}

}  // namespace
