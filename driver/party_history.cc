#include "driver/party_history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bits/bit_image.h"
#include "driver/file_failures.h"
#include "driver/party_diff.h"
#include "driver/party_load.h"
#include "edits/party_changes.h"
#include "history/history_reading.h"
#include "records/locator.h"
#include "records/party_codec.h"
#include "saved_game/save_world.h"
#include "saved_game/saved_game_load.h"
#include "text/shown_text.h"

std::string copyTimeShown(time_t when) {
  struct tm parts;
  char text[64] = "";
  if (localtime_r(&when, &parts)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &parts);
  return text;
}

namespace {

// The first names of the party that a copy holds, as its record `place`
// gives them; none where no record says.
std::optional<std::vector<std::string>> namesInCopy(const std::optional<PartyPlace>& place) {
  if (!place) return std::nullopt;
  std::vector<std::string> names;
  for (const NameCodes& codes : place->firstNames) {
    std::string name;
    for (uint8_t code : codes) {
      if (code == 0) break;
      name += static_cast<char>(code);
    }
    names.push_back(name);
  }
  return names;
}

// How the party of a copy was found.
enum class CopyParty { kFound, kUnreadable, kNotFound };

// The party of the copy at `path`, found by `leaderName` as an editing
// run finds it, without a word on any stream.
CopyParty loadCopyParty(const std::string& path, const std::string& leaderName,
                        const std::optional<PartyPlace>& place, int cores, LoadedParty& copy) {
  if (loadBitImage(path, copy.saved, copy.image, nullptr, cores)) return CopyParty::kUnreadable;
  // Where the copy's record says the party begins, while its bits there
  // are still the ones recorded; else where the name finds it.
  if (place && place->bit >= 0 && place->bit < copy.image->length &&
      partyBitsHash(*copy.image, place->bit) == place->partyHash)
    copy.leaderPosition = place->bit;
  else
    copy.leaderPosition = findCharacter(*copy.image, leaderName);
  if (copy.leaderPosition == kNotFound) return CopyParty::kNotFound;
  copy.edit.reset(new (std::nothrow) PartyEdit);
  if (!copy.edit) return CopyParty::kUnreadable;
  // A copy is decoded without messages.
  decodeParty(*copy.image, copy.leaderPosition, copy.edit->party, false, NoteSink{});
  return CopyParty::kFound;
}

// The lines under a copy that say what putting it back would change in
// the party of the saved game as it is now, `now`.
std::vector<std::string> changesOfCopy(const std::string& path, const std::optional<PartyPlace>& place,
                                       const LoadedParty& now, const PartyLine& commandLine,
                                       int cores) {
  LoadedParty copy;
  switch (loadCopyParty(path, commandLine.leaderName, place, cores, copy)) {
    case CopyParty::kUnreadable: return {"the copy cannot be read"};
    case CopyParty::kNotFound: return {"party not found by '" + commandLine.leaderNameGiven + "'"};
    case CopyParty::kFound: break;
  }
  std::vector<std::string> lines = partyDifferences(now.edit->party, copy.edit->party);
  if (std::optional<std::string> outside = outsidePartyLine(now, copy)) lines.push_back(*outside);
  if (lines.empty()) lines.push_back("No changes");
  return lines;
}

// One copy's lines of the listing, and under them `changes`; false when
// they could not be written.
bool printListedCopy(int number, const std::string& path, time_t when,
                     const std::optional<PartyPlace>& place,
                     const std::vector<std::string>& changes, std::FILE* out) {
  struct stat info = {};
  long long size = lstat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
  bool printed = std::fprintf(out, "%3d  %s  %10lld bytes  %s\n", number, copyTimeShown(when).c_str(),
                              size, shownText(path, out).c_str()) > 0;
  std::optional<std::vector<std::string>> names = namesInCopy(place);
  std::vector<std::string> below = changes;
  if (names) {
    std::string joined;
    for (const std::string& name : *names) joined += (joined.empty() ? "" : ", ") + name;
    below.insert(below.begin(), joined);
  }
  for (const std::string& line : below)
    printed = std::fprintf(out, "     %s\n", shownText(line, out).c_str()) > 0 && printed;
  return printed;
}

// The saved game whose copies are listed: found as a load finds it, or a
// name its folder no longer holds. False after the load's message.
bool locateListedGame(const std::string& path, SavedGameFile& saved, std::FILE* err) {
  Descriptor opened;
  if (!locateSavedGame(path, saved) && (!saved.exists || !openSavedGame(path, saved, opened)))
    return true;
  tellFileFailure(err, FileTask::kLoad, path, Failure{FailedStep::kOpen, 0, nullptr});
  return false;
}

}  // namespace

ExitStatus printBackupList(const BackupsLine& commandLine, RunState& state) {
  SavedGameFile saved;
  LoadedParty now;  // with a name: the party the copies are compared with
  if (commandLine.listing == BackupListing::kCopiesAndChanges &&
      !loadParty(commandLine, state, LoadFor::kReading, now))
    return ExitStatus::kFailure;
  if (!locateListedGame(commandLine.savePath, saved, state.err)) return ExitStatus::kFailure;
  const std::string& home = state.world->stateHome;
  HistoryListing copies = listSavedGameCopies(home, savedGameRealPath(saved));
  if (copies.failure) {
    tellFileFailure(state.err, FileTask::kReadHistory, historyFolderIn(home), copies.failure);
    return ExitStatus::kFailure;
  }
  if (copies.paths.empty())
    std::fprintf(state.err, "No copies of '%s' are kept\n",
                 shownText(commandLine.savePath, state.err).c_str());
  bool printed = true;
  for (std::size_t i = 0; i < copies.paths.size(); ++i) {
    const std::optional<PartyPlace> place = copyPlaceOf(home, copies.paths[i]);
    std::vector<std::string> changes;
    if (now.edit)
      changes = changesOfCopy(copies.paths[i], place, now, commandLine, state.world->cores);
    printed = printListedCopy(static_cast<int>(i + 1), copies.paths[i], copies.times[i], place,
                              changes, state.out) &&
              printed;
  }
  // A full disk or a closed pipe must not pass for a printed list.
  printed = std::fflush(state.out) == 0 && printed;
  return printed ? ExitStatus::kSuccess : ExitStatus::kFailure;
}
