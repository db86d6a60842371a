/*
 * Checks the party document by parsing its text back and comparing it with what memberObject gives
 * for the same records. Key order is compared too, as the JSON type keeps insertion order. The
 * last test feeds the text to the member reader, which must refuse it.
 */
#include "commands/party_document.h"

#include <gtest/gtest.h>

#include "commands/member_document.h"
#include "tests/record_fixture.h"

namespace {

using Json = nlohmann::ordered_json;

Party sampleParty() {
  Party party;
  const char* names[kPartySize] = {"ELSKAR", "BRYNNA", "TOVIK", "MAELIS"};
  // Each slot gets its own name, stats and bit pattern, so members in the wrong order can't
  // compare equal.
  for (int slot = 0; slot < kPartySize; ++slot)
    party.slots[slot] = testing_support::testRecord(
        {.firstName = names[slot], .firstStat = 10 * slot, .bitPeriod = slot + 1});
  return party;
}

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
  // The 29 characters end before the closing quote; they pin the indentation and the format as
  // first key.
  EXPECT_EQ(text.substr(0, 29), "{\n  \"format\": \"tavrin-party/1");
  Json document = Json::parse(text);
  EXPECT_EQ(keysOf(document), (std::vector<std::string>{"format", "file", "party_bit", "members"}));
  EXPECT_EQ(document["file"], "saves/Game.sav");
  EXPECT_EQ(document["party_bit"], 2405);
  ASSERT_EQ(document["members"].size(), std::size_t{kPartySize});
  std::vector<std::string> memberKeys(kMemberKeys.begin(), kMemberKeys.end());
  memberKeys.push_back("slot");
  memberKeys.push_back("bit");
  for (int slot = 0; slot < kPartySize; ++slot) {
    SCOPED_TRACE(slot);
    Json member = document["members"][static_cast<std::size_t>(slot)];
    EXPECT_EQ(keysOf(member), memberKeys);
    EXPECT_EQ(member["slot"], slot);
    EXPECT_EQ(member["bit"], 2405 + 1045 * slot);
    // Without the two position keys, the rest must equal the plain member object.
    member.erase("slot");
    member.erase("bit");
    EXPECT_EQ(member, memberObject(party.slots[slot]));
  }
}

TEST(PartyDocument, APathThatIsNoUtf8IsShownWithReplacements) {
  std::string text = partyDocument(sampleParty(), "save\xff.sav", 0);
  Json document = Json::parse(text);
  // The byte ff never occurs in UTF-8; ef bf bd encodes the replacement character U+FFFD.
  EXPECT_EQ(document["file"], "save\xef\xbf\xbd.sav");
}

TEST(PartyDocument, IsNoMemberDocument) {
  CharacterRecord record = testing_support::testRecord();
  std::string cause;
  EXPECT_FALSE(readMemberDocument(partyDocument(sampleParty(), "g.sav", 0), record, cause));
  EXPECT_EQ(cause, "a whole party; IMPORT takes one member");
}

}  // namespace
