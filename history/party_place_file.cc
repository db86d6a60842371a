#include "history/party_place_file.h"

#include "history/save_history.h"

namespace {

// The record `name` in the history, when it reads back whole.
std::optional<PartyPlace> readRecord(const std::string& stateHome, const std::string& name) {
  std::string text;
  PartyPlace place;
  if (readHistoryRecord(stateHome, name, kMaxPartyPlaceBytes, text) ||
      !readPartyPlace(text, place))
    return std::nullopt;
  return place;
}

// The same, where it knows where the party is.
std::optional<PartyPlace> readPlaceRecord(const std::string& stateHome, const std::string& name) {
  std::optional<PartyPlace> place = readRecord(stateHome, name);
  if (place && !place->partyKnown) return std::nullopt;
  return place;
}

}  // namespace

std::optional<PartyPlace> readLastSavePlace(const std::string& stateHome,
                                            const std::string& realPath) {
  // A name that holds the path's hash may stand for another path: a record
  // that names another path is that one's.
  std::optional<PartyPlace> place = readPlaceRecord(stateHome, saveRecordName(realPath));
  if (place && place->realPath != realPath) return std::nullopt;
  return place;
}

std::optional<PartyPlace> readCopyPlace(const std::string& stateHome, const std::string& copyName) {
  return readPlaceRecord(stateHome, copyRecordName(copyName));
}

std::optional<PartyPlace> readCopyRecord(const std::string& stateHome,
                                         const std::string& copyName) {
  return readRecord(stateHome, copyRecordName(copyName));
}
