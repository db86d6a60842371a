#include "driver/party_restore.h"

#include <cstdio>
#include <optional>
#include <string>

#include "driver/party_history.h"
#include "driver/party_load.h"
#include "driver/party_save.h"
#include "history/history_reading.h"
#include "records/party_place.h"
#include "saved_game/save_world.h"
#include "saved_game/saved_game_load.h"
#include "text/shown_text.h"

namespace {

// "ERROR: cannot restore 'the saved game': ", the path as `err` shows it;
// the messages of a save that fails follow it too.
std::string restoreLead(const RestoreLine& commandLine, std::FILE* err) {
  return "ERROR: cannot restore '" + shownText(commandLine.savePath, err) + "': ";
}

// The lead, then why.
ExitStatus refuse(const RestoreLine& commandLine, const std::string& why, std::FILE* err) {
  std::fprintf(err, "%s%s\n", restoreLead(commandLine, err).c_str(), shownText(why, err).c_str());
  return ExitStatus::kFailure;
}

// The lead, then the words of the failure of `task` on `path`.
ExitStatus refuseFailed(const RestoreLine& commandLine, FileTask task, const std::string& path,
                        const Failure& failure, std::FILE* err) {
  tellFileFailure(err, task, path, failure, {}, restoreLead(commandLine, err));
  return ExitStatus::kFailure;
}

// The saved game as it stands now, opened to tell which file it is where
// there is one (held in `opened`).
Failure locateToRestore(const std::string& path, SavedGameFile& saved, Descriptor& opened) {
  Failure failed = locateSavedGame(path, saved);
  if (!failed && saved.exists) failed = openSavedGame(path, saved, opened);
  return failed;
}

// The place in the listing that the number as given names, from 0; none
// for anything but the digits of a number from 1 to `count`.
std::optional<std::size_t> copyIndex(const std::string& number, std::size_t count) {
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::size_t n = std::stoul(number);
  if (n < 1 || n > count) return std::nullopt;
  return n - 1;
}

// The records the restore keeps: the saved game's last save is the restored
// copy's party where that copy's record gives it (none: no records), and the
// copy of the file it replaces holds the saved game's record where that
// file is still as the record's save left it.
ExitStatus restoreWithRecords(const RestoreLine& commandLine, LoadedParty& game,
                              const std::string& copyPath, const SaveWorld& world,
                              std::FILE* err) {
  const std::optional<PartyPlace> place = copyPlaceOf(world.stateHome, copyPath);
  std::optional<PartyPlace> copied;
  if (place) copied = readLastSavePlace(world.stateHome, savedGameRealPath(game.saved));
  if (copied && !sameIdentity(copied->identity, game.saved.identity)) copied.reset();
  switch (saveWholeImage(game, world, restoreLead(commandLine, err), place, copied, err)) {
    case PartySave::kSaved: return ExitStatus::kSuccess;
    case PartySave::kChanged:
      return refuse(commandLine, "saved game file '" + commandLine.savePath +
                                     "' has changed since the restore began", err);
    case PartySave::kNotWritten: return ExitStatus::kFailure;
  }
  return ExitStatus::kFailure;
}

}  // namespace

ExitStatus restoreCopy(const RestoreLine& commandLine, RunState& state) {
  LoadedParty game;
  Descriptor opened;
  if (Failure lost = locateToRestore(commandLine.savePath, game.saved, opened))
    return refuseFailed(commandLine, FileTask::kRestoreOver, commandLine.savePath, lost,
                        state.err);
  const SaveWorld& world = *state.world;
  HistoryListing copies = listSavedGameCopies(world.stateHome, savedGameRealPath(game.saved));
  if (copies.failure)
    return refuseFailed(commandLine, FileTask::kRestoreListing, historyFolderIn(world.stateHome),
                        copies.failure, state.err);
  std::optional<std::size_t> index = copyIndex(commandLine.copyNumber, copies.paths.size());
  const std::string listed = "; --backups lists " + std::to_string(copies.paths.size());
  if (commandLine.copyNumber.empty()) return refuse(commandLine, "no copy is named" + listed, state.err);
  if (!index)
    return refuse(commandLine, "there is no copy " + commandLine.copyNumber + listed, state.err);
  const std::string& copyPath = copies.paths[*index];
  const std::string when = copyTimeShown(copies.times[*index]);
  SavedGameFile copyFile;
  if (Failure failed = loadBitImage(copyPath, copyFile, game.image, nullptr, world.cores))
    return refuseFailed(commandLine, FileTask::kRestoreCopy, copyPath, failed, state.err);
  if (opened && holdsCopy(opened.fd, copyPath)) {
    std::fprintf(state.out, "'%s' already holds what copy %zu holds; nothing was written\n",
                 shownText(commandLine.savePath, state.out).c_str(), *index + 1);
    if (std::fflush(state.out) != 0 || std::ferror(state.out)) return ExitStatus::kFailure;
    if (commandLine.dryRun) std::fputs(kDryRunNote, state.err);
    return ExitStatus::kSuccess;
  }
  const char* done = commandLine.dryRun ? "Would restore" : "Restored";
  if (!commandLine.dryRun &&
      restoreWithRecords(commandLine, game, copyPath, world, state.err) != ExitStatus::kSuccess)
    return ExitStatus::kFailure;
  std::fprintf(state.out, "%s '%s' from the copy of %s\n", done,
               shownText(commandLine.savePath, state.out).c_str(), when.c_str());
  if (std::fflush(state.out) != 0 || std::ferror(state.out)) return ExitStatus::kFailure;
  if (commandLine.dryRun) std::fputs(kDryRunNote, state.err);
  return ExitStatus::kSuccess;
}
