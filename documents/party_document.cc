#include "documents/party_document.h"

#include "records/party_extent.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kFileKey = "file";
constexpr std::string_view kPartyBitKey = "party_bit";
constexpr std::string_view kMembersKey = "members";
constexpr std::string_view kSlotKey = "slot";
constexpr std::string_view kBitKey = "bit";

// These two keys must be present at the top; those in kWhereFrom may be left out.
constexpr std::string_view kPartyKeys[] = {kFormatKey, kMembersKey};
constexpr std::string_view kWhereFrom[] = {kFileKey, kPartyBitKey};
// Handed to readMemberObject as keys it should let pass. It does not ask for them, so
// readPartyMember itself insists on the slot, while the bit may be missing.
constexpr std::string_view kPlaceKeys[] = {kSlotKey, kBitKey};  // a member's in the party

std::string slotName(int32_t slot) { return "slot " + std::to_string(slot); }

// Where the document came from is not compared with the saved game (a
// document may come from another one on purpose), but each value there must
// be of its kind: the file a string, a bit a whole number of 0 or more.
bool readBitPosition(const Json& value, const std::string& name, std::string& cause) {
  if (!value.is_number_integer()) {
    cause = inQuotes(name) + " is not an integer";
    return false;
  }
  // An unsigned value is not converted, because one above the signed range would turn negative:
  // 2^64 - 1 would come out as -1.
  if (!value.is_number_unsigned() && value.get<int64_t>() < 0) {
    cause = inQuotes(name) + " is negative";
    return false;
  }
  return true;
}

bool readWhereFrom(const Json& document, std::string& cause) {
  auto file = document.find(std::string(kFileKey));
  if (file != document.end() && !file->is_string()) {
    cause = inQuotes(kFileKey) + " is not a string";
    return false;
  }
  auto partyBit = document.find(std::string(kPartyBitKey));
  return partyBit == document.end() ||
         readBitPosition(*partyBit, std::string(kPartyBitKey), cause);
}

// One member of the list, at `index`, into its slot.
bool readPartyMember(const Json& member, std::size_t index, PartyMembers& members,
                     std::string& cause) {
  // Names the entry by its place in the list, as in "members[2].slot", since its slot is not known
  // yet.
  std::string where = std::string(kMembersKey) + "[" + std::to_string(index) + "]";
  if (!member.is_object()) {
    cause = inQuotes(where) + " is not a JSON object";
    return false;
  }
  auto slotValue = member.find(std::string(kSlotKey));
  if (slotValue == member.end()) {
    cause = "missing key " + inQuotes(where + "." + std::string(kSlotKey));
    return false;
  }
  int32_t slot = 0;
  // The upper limit keeps `slot` a valid index into members.slots below.
  if (!readInteger(*slotValue, where + "." + std::string(kSlotKey), kPartySize - 1, slot, cause))
    return false;
  auto bit = member.find(std::string(kBitKey));
  if (bit != member.end() && !readBitPosition(*bit, where + "." + std::string(kBitKey), cause))
    return false;
  std::optional<CharacterRecord>& into = members.slots[static_cast<std::size_t>(slot)];
  // A filled slot means an earlier entry named the same one; the list is refused rather than
  // letting the later entry win.
  if (into) {
    cause = slotName(slot) + " given twice";
    return false;
  }
  CharacterRecord record;
  if (!readMemberObject(member, kPlaceKeys, record, cause)) {
    // From here the slot is known, so it goes before the member's own cause, as in `slot 0:
    // missing key "tail"`.
    cause = slotName(slot) + ": " + cause;
    return false;
  }
  into = record;
  return true;
}

bool readPartyObject(const Json& document, PartyMembers& members, std::string& cause) {
  if (!document.is_object()) {
    cause = "not a JSON object";
    return false;
  }
  auto format = document.find(std::string(kFormatKey));
  // Asked before the keys are checked, as a member document would otherwise be refused for an
  // unknown or missing key, which tells the user less.
  if (format != document.end() && format->is_string() && *format == kMemberFormat) {
    cause = "a single member; --apply takes a whole party";
    return false;
  }
  // Must come before the lines below: they use `format` and the found "members" without comparing
  // them with end().
  if (!checkKeys(document, kPartyKeys, kWhereFrom, "", cause)) return false;
  if (!format->is_string() || *format != kPartyFormat) {
    cause = inQuotes(kFormatKey) + " is not " + inQuotes(kPartyFormat);
    return false;
  }
  if (!readWhereFrom(document, cause)) return false;
  const Json& list = *document.find(std::string(kMembersKey));
  if (!list.is_array() || list.empty() || list.size() > kPartySize) {
    cause = inQuotes(kMembersKey) + " is not an array of 1 to " + std::to_string(kPartySize) +
            " members";
    return false;
  }
  // Entries may come in any order. A refusal can leave earlier slots filled, so the caller passes
  // a `members` it can throw away.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!readPartyMember(list[i], i, members, cause)) return false;
  return true;
}

// Whether `member` leaves every field of `slot` that runs past the end as
// it is in `loaded`.
bool keepsWhatLiesPastTheEnd(const CharacterRecord& member, const CharacterRecord& loaded,
                             int32_t bitsInFile, int32_t slot) {
  // A field past the end may be given as long as it equals the loaded one; only a change to it is
  // refused.
  for (const FieldLayout& f : kRecordLayout)
    if (fieldPastEnd(bitsInFile, slot, f.field) && !sameField(member, loaded, f.field))
      return false;
  return true;
}

}  // namespace

std::string partyDocument(const Party& party, const std::string& file, int32_t partyBit) {
  Json document = Json::object();
  document[std::string(kFormatKey)] = std::string(kPartyFormat);
  document[std::string(kFileKey)] = file;
  document[std::string(kPartyBitKey)] = partyBit;
  // The reference points into `document`. Adding another key to `document` after this could move
  // its values and leave the reference dangling, so the other keys are set first.
  Json& members = document[std::string(kMembersKey)] = Json::array();
  for (int slot = 0; slot < kPartySize; ++slot) {
    Json member = memberObject(party.slots[slot]);
    member[std::string(kSlotKey)] = slot;
    // Widened before multiplying, so the sum cannot overflow 32 bits. With records of 1045 bits
    // and a party at bit 100, slot 2 is at 100 + 2090 = 2190.
    member[std::string(kBitKey)] = int64_t{partyBit} + int64_t{kRecordBits} * slot;
    members.push_back(std::move(member));
  }
  return documentText(document);
}

bool readPartyDocument(std::string_view text, PartyMembers& members, std::string& cause) {
  Json document;
  // Collects the result apart from `members`, which is assigned only once the whole document has
  // been accepted.
  PartyMembers read;
  if (!parseDocument(text, document, cause)) return false;
  // The parser takes a NUL byte for the end of its input: here it is a byte
  // after the document like any other, and refuses it.
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    cause = notValidJsonAt(text, nul);
    return false;
  }
  if (!readPartyObject(document, read, cause)) return false;
  members = read;
  return true;
}

bool applyPartyMembers(const PartyMembers& members, int32_t bitsInFile, Party& party,
                       std::string& cause) {
  for (int32_t slot = 0; slot < kPartySize; ++slot) {
    const std::optional<CharacterRecord>& member = members.slots[static_cast<std::size_t>(slot)];
    if (member && !keepsWhatLiesPastTheEnd(*member, party.slots[slot], bitsInFile, slot)) {
      cause = slotPastEndCause(slot);
      return false;
    }
    if (member && !firstNameCanBeSearched(*member, party.slots[slot], cause)) {
      cause = slotName(slot) + ": " + cause;
      return false;
    }
  }
  for (int32_t slot = 0; slot < kPartySize; ++slot)
    if (const auto& member = members.slots[static_cast<std::size_t>(slot)]) party.slots[slot] = *member;
  return true;
}
