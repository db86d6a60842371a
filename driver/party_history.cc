#include "driver/party_history.h"

#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "bits/bit_image.h"
#include "driver/party_load.h"
#include "driver/party_place_file.h"
#include "files/save_history.h"
#include "files/saved_game_load.h"
#include "files/state_folder.h"
#include "files/write_back.h"
#include "text/shown_text.h"

namespace {

// Why the history failed, shown on `stream`: a folder at fault before
// the words that say what is wrong with it.
std::string causeShown(const std::string& folder, const std::string& cause, std::FILE* stream) {
  return folder.empty() ? cause : "'" + shownText(folder, stream) + "' " + cause;
}

// The warning for what could not be kept in the history below `home`.
void warnOfHistory(const char* what, const std::string& home, const HistoryCopy& failed,
                   std::FILE* err) {
  std::fprintf(err, "WARNING: could not %s in '%s': %s\n", what,
               shownText(home.empty() ? kHistoryFolderUnset : historyFolderIn(home), err).c_str(),
               causeShown(failed.folder, failed.cause, err).c_str());
}

}  // namespace

HistoryCopy keepSaveInHistory(const SavedGameFile& saved, std::FILE* err) {
  const std::string home = stateHomePath();
  HistoryCopy copy = keepCopy(saved.folder.fd, backupName(saved.name), savedGameRealPath(saved),
                              std::time(nullptr), home);
  if (copy.outcome == HistoryOutcome::kKept && copy.clockBehind)
    std::fprintf(err,
                 "WARNING: the clock is behind the newest copy of '%s'; its copies keep the "
                 "order of the saves\n",
                 shownText(saved.path, err).c_str());
  if (copy.outcome == HistoryOutcome::kFailed) warnOfHistory("keep a copy", home, copy, err);
  return copy;
}

void keepPartyPlaces(const PartyPlace& saved, const std::string& copyName,
                     const std::optional<PartyPlace>& copied, std::FILE* err) {
  // A game whose copies have no name has no records either; the copy's
  // warning has said why.
  const std::string name = saveRecordName(saved.realPath);
  if (name.empty()) return;
  const std::string home = stateHomePath();
  HistoryCopy kept = keepHistoryRecord(home, name, partyPlaceText(saved));
  if (kept.outcome == HistoryOutcome::kKept && copied && !copyName.empty())
    kept = keepHistoryRecord(home, copyRecordName(copyName), partyPlaceText(*copied));
  if (kept.outcome == HistoryOutcome::kFailed)
    warnOfHistory("record the party's place", home, kept, err);
}

ExitStatus printBackupList(const CommandLine& commandLine, RunState& state) {
  SavedGameFile saved;
  if (!openSavedGame(commandLine.savePath, saved)) {
    tellLoadFailure(state.err, commandLine.savePath, LoadStep::kOpen);
    return ExitStatus::kFailure;
  }
  // A saved game whose path cannot be known has no copies.
  std::string realPath = savedGameRealPath(saved);
  const std::string home = stateHomePath();
  HistoryListing copies;
  if (!realPath.empty()) copies = listCopies(home, realPath);
  if (!copies.read) {
    std::fprintf(state.err, "ERROR: could not read the history folder '%s': %s\n",
                 shownText(historyFolderIn(home), state.err).c_str(),
                 causeShown(copies.folder, copies.cause, state.err).c_str());
    return ExitStatus::kFailure;
  }
  bool printed = true;
  for (const std::string& copy : copies.paths)
    printed = std::fprintf(state.out, "%s\n", shownText(copy, state.out).c_str()) > 0 && printed;
  // A full disk or a closed pipe must not pass for a printed list.
  printed = std::fflush(state.out) == 0 && printed;
  return printed ? ExitStatus::kSuccess : ExitStatus::kFailure;
}
