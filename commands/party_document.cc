/*
 * Builds the party as one JSON text by extending each member's own object with its slot and
 * position.
 */
#include "commands/party_document.h"

#include "commands/member_document.h"

std::string partyDocument(const Party& party, const std::string& file, int32_t partyBit) {
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document[std::string(kFormatKey)] = std::string(kPartyFormat);
  document["file"] = file;
  document["party_bit"] = partyBit;
  nlohmann::ordered_json& members = document["members"] = nlohmann::ordered_json::array();
  for (int slot = 0; slot < kPartySize; ++slot) {
    nlohmann::ordered_json member = memberObject(party.slots[slot]);
    member["slot"] = slot;
    // Records lie back to back: with 1045 bits each, slot 2 of a party at 2405 begins at 4495.
    member["bit"] = int64_t{partyBit} + int64_t{kRecordBits} * slot;
    members.push_back(std::move(member));
  }
  return documentText(document);
}
