// Arbitrary bytes as a party document for --apply. The reader never
// crashes and never touches what it refuses. A document it accepts is put
// into a party, written into a saved game, read back and printed as --json
// prints it: each slot it names then holds the values it gave (the names
// without the trailing NULs a document may give and the writer leaves
// out), and every other slot its member as loaded. The same is tried with a
// party that runs past the end of the image, which takes a member only
// when what lies past the end stays as loaded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bits/bit_image.h"
#include "documents/party_document.h"
#include "records/party_codec.h"
#include "records/party_extent.h"
#include "tests/record_fixture.h"

namespace {

using Json = nlohmann::json;

constexpr int32_t kLeader = 13;

// Four members that differ in every field.
Party variedParty() {
  Party party;
  const char* names[kPartySize] = {"ELSKAR", "BRYNNA", "TOVIK", "MAELIS"};
  for (int slot = 0; slot < kPartySize; ++slot)
    party.slots[slot] = testing_support::testRecord(
        {.firstName = names[slot], .firstStat = 9 * slot + 1, .bitPeriod = slot + 2});
  return party;
}

void writeParty(BitImage& image, const Party& party) {
  encodeParty(image, kLeader, party, NoteSink{});
}

Party readParty(BitImage& image) {
  Party party;
  decodeParty(image, kLeader, party, false, NoteSink{});
  return party;
}

void dropTrailingNuls(Json& name) {
  std::string text = name.get<std::string>();
  std::size_t end = text.find_last_not_of('\0');
  name = text.substr(0, end == std::string::npos ? 0 : end + 1);
}

// The member objects of a party document by slot, without slot and bit.
std::vector<Json> membersBySlot(const Json& document) {
  std::vector<Json> members(kPartySize);
  for (Json member : document["members"]) {
    auto slot = member["slot"].get<std::size_t>();
    member.erase("slot");
    member.erase("bit");
    dropTrailingNuls(member["first_name"]);
    dropTrailingNuls(member["second_name"]);
    members[slot] = member;
  }
  return members;
}

// Applies the document to a party in an image of `imageBytes` and checks
// what --json would print afterwards.
void applyAndCheck(const PartyMembers& members, std::string_view text, std::size_t imageBytes) {
  BitImageHandle image = makeBitImage(std::vector<uint8_t>(imageBytes));
  if (!image) std::abort();
  writeParty(*image, variedParty());
  const Party loaded = readParty(*image);
  const int32_t bitsInFile = partyBitsInImage(kLeader, image->length);
  Party party = loaded;
  std::string cause;
  if (!applyPartyMembers(members, bitsInFile, party, cause)) {
    if (cause.empty() || bitsInFile == kPartyBits) std::abort();
    if (std::memcmp(&party, &loaded, sizeof party) != 0) std::abort();
    return;
  }
  writeParty(*image, party);
  Json printed = Json::parse(partyDocument(readParty(*image), "game.sav", kLeader), nullptr, false);
  Json given = Json::parse(text, nullptr, false);
  if (printed.is_discarded() || given.is_discarded()) std::abort();
  std::vector<Json> now = membersBySlot(printed);
  std::vector<Json> asGiven = membersBySlot(given);
  for (std::size_t slot = 0; slot < kPartySize; ++slot) {
    Json expected = members.slots[slot] ? asGiven[slot]
                                        : Json::parse(memberObject(loaded.slots[slot]).dump());
    if (now[slot] != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > kMaxPartyDocument) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  PartyMembers members;
  members.slots[2] = testing_support::variedRecord();
  const PartyMembers before = members;
  std::string cause;
  if (!readPartyDocument(text, members, cause)) {
    if (cause.empty() || members.slots[0] || members.slots[1] || members.slots[3]) std::abort();
    if (std::memcmp(&*members.slots[2], &*before.slots[2], sizeof(CharacterRecord)) != 0)
      std::abort();
    return 0;
  }
  // A party held whole, and one whose slot 3 ends in its vitality.
  applyAndCheck(members, text, (kLeader + kPartyBits) / 8 + 2);
  applyAndCheck(members, text, (kLeader + 3 * kRecordBits + 452) / 8);
  return 0;
}
