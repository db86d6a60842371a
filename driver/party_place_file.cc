#include "driver/party_place_file.h"

#include "files/save_history.h"
#include "text/shown_text.h"

std::string savedGameRealPath(const SavedGameFile& saved) {
  std::string path;
  return realPathOf(saved.folder.fd, saved.name, path) ? path : "";
}

std::optional<PartyPlace> readLastSavePlace(const std::string& realPath) {
  std::string text;
  PartyPlace place;
  if (!readHistoryRecord(historyFolderPath(), saveRecordName(realPath), kMaxPartyPlaceBytes,
                         text) ||
      !readPartyPlace(text, place))
    return std::nullopt;
  return place;
}

void keepPartyPlaces(const PartyPlace& saved, const std::string& copyName,
                     const std::optional<PartyPlace>& copied, std::FILE* err) {
  // A game whose copies have no name has no records either; the copy's
  // warning has said why.
  const std::string name = saveRecordName(saved.realPath);
  if (name.empty()) return;
  const std::string history = historyFolderPath();
  std::string cause;
  bool kept = keepHistoryRecord(history, name, partyPlaceText(saved), cause);
  if (kept && copied && !copyName.empty())
    kept = keepHistoryRecord(history, copyRecordName(copyName), partyPlaceText(*copied), cause);
  if (kept) return;
  std::fprintf(err, "WARNING: could not record the party's place in '%s': %s\n",
               shownText(history.empty() ? kHistoryFolderUnset : history, err).c_str(),
               cause.c_str());
}
