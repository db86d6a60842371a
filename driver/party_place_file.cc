/*
 * Resolves a saved game's real path and looks up the last save's record by such a path.
 */
#include "driver/party_place_file.h"

#include "files/save_history.h"
#include "files/state_folder.h"

std::string savedGameRealPath(const SavedGameFile& saved) {
  std::string path;
  return realPathOf(saved.folder.fd, saved.name, path) ? path : "";
}

std::optional<PartyPlace> readLastSavePlace(const std::string& realPath) {
  std::string text;
  PartyPlace place;
  // The text is parsed only after a successful read; either failure gives no record.
  if (!readHistoryRecord(stateHomePath(), saveRecordName(realPath), kMaxPartyPlaceBytes,
                         text) ||
      !readPartyPlace(text, place))
    return std::nullopt;
  return place;
}
