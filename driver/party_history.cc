#include "driver/party_history.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bits/bit_image.h"
#include "driver/party_load.h"
#include "driver/party_place_file.h"
#include "files/save_history.h"
#include "files/saved_game_load.h"
#include "files/write_back.h"
#include "text/shown_text.h"

HistoryCopy keepSaveInHistory(const SavedGameFile& saved, std::FILE* err) {
  const std::string history = historyFolderPath();
  HistoryCopy copy = keepCopy(saved.folder.fd, backupName(saved.name), savedGameRealPath(saved),
                              std::time(nullptr), history);
  if (copy.outcome != HistoryOutcome::kFailed) return copy;
  std::fprintf(err, "WARNING: could not keep a copy in '%s': %s\n",
               shownText(history.empty() ? kHistoryFolderUnset : history, err).c_str(),
               copy.cause.c_str());
  return copy;
}

ExitStatus printBackupList(const CommandLine& commandLine, RunState& state) {
  SavedGameFile saved;
  if (!openSavedGame(commandLine.savePath, saved)) {
    tellLoadFailure(state.err, commandLine.savePath, LoadStep::kOpen);
    return ExitStatus::kFailure;
  }
  // A saved game whose path cannot be known has no copies.
  std::string realPath = savedGameRealPath(saved);
  const std::string history = historyFolderPath();
  std::vector<std::string> copies;
  if (!realPath.empty() && !listCopies(history, realPath, copies)) {
    int error = errno;
    std::fprintf(state.err, "ERROR: could not read the history folder '%s': %s\n",
                 shownText(history, state.err).c_str(), std::strerror(error));
    return ExitStatus::kFailure;
  }
  bool printed = true;
  for (const std::string& copy : copies)
    printed = std::fprintf(state.out, "%s\n", shownText(copy, state.out).c_str()) > 0 && printed;
  // A full disk or a closed pipe must not pass for a printed list.
  printed = std::fflush(state.out) == 0 && printed;
  return printed ? ExitStatus::kSuccess : ExitStatus::kFailure;
}
