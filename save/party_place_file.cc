#include "save/party_place_file.h"

#include "save/save_history.h"
#include "os/state_folder.h"

std::string savedGameRealPath(const SavedGameFile& saved) {
  std::string path;
  // Only the folder is resolved; the name is appended unresolved.
  return realPathOf(saved.folder.fd, saved.name, path) ? path : "";
}

namespace {

// The record `name` in the history, when it reads back whole.
std::optional<PartyPlace> readRecord(const std::string& name) {
  std::string text;
  PartyPlace place;
  if (readHistoryRecord(stateHomePath(), name, kMaxPartyPlaceBytes, text) ||
      !readPartyPlace(text, place))
    return std::nullopt;
  return place;
}

// The same, where it knows where the party is.
std::optional<PartyPlace> readPlaceRecord(const std::string& name) {
  std::optional<PartyPlace> place = readRecord(name);
  if (place && !place->partyKnown) return std::nullopt;
  return place;
}

}  // namespace

std::optional<PartyPlace> readLastSavePlace(const std::string& realPath) {
  // A name that holds the path's hash may stand for another path: a record
  // that names another path is that one's.
  std::optional<PartyPlace> place = readPlaceRecord(saveRecordName(realPath));
  if (place && place->realPath != realPath) return std::nullopt;
  return place;
}

std::optional<PartyPlace> readCopyPlace(const std::string& copyName) {
  return readPlaceRecord(copyRecordName(copyName));
}

std::optional<PartyPlace> readCopyRecord(const std::string& copyName) {
  return readRecord(copyRecordName(copyName));
}
