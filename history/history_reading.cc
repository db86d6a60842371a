/*
 * Lists a saved game's copies, finds a copy's place record by its file name, and compares an open
 * game with a copy.
 */
#include "history/history_reading.h"

#include <fcntl.h>

#include "files/descriptor.h"
#include "history/private_copy.h"

HistoryListing listSavedGameCopies(const std::string& stateHome, const std::string& realPath) {
  if (realPath.empty()) return HistoryListing{};
  return listCopies(stateHome, realPath);
}

std::optional<PartyPlace> copyPlaceOf(const std::string& stateHome, const std::string& copyPath) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is used whole.
  return readCopyPlace(stateHome, copyPath.substr(copyPath.rfind('/') + 1));
}

bool holdsCopy(int game, const std::string& copyPath) {
  Descriptor copy(open(copyPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return copy && sameContents(game, copy.fd);
}
