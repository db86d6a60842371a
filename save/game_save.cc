#include "save/game_save.h"

#include <ctime>

#include "os/run_claim.h"
#include "os/state_folder.h"
#include "save/copy_ahead.h"
#include "save/party_place_file.h"
#include "save/saved_game_lock.h"

namespace {

// Whether the save may write now; else the outcome says why not. Another
// program may have rewritten or replaced the saved game while the editor
// waited: the save is refused, unless the run has said so once already and
// may write over it; something that is no regular file is never written
// over.
bool mayWrite(const SavedGameFile& file, const SaveOrders& orders, SaveOutcome& outcome) {
  switch (checkSavedGame(file)) {
    case SavedGameCheck::kUnchanged:
      return true;
    case SavedGameCheck::kNotRegular:
      outcome.failure = Failure{FailedStep::kNotRegular, 0, nullptr};
      return false;
    case SavedGameCheck::kChanged:
      if (orders.ifChanged == IfChanged::kWarnOnce && orders.warnedOfChange) return true;
      outcome.changed = true;
      return false;
  }
  return false;
}

// The same once the lock is held, for a saved game missing at the load: it
// must be missing still (something no regular file is refused as such).
bool mayWriteWhereNoneWas(const SavedGameFile& file, SaveOutcome& outcome) {
  if (checkSavedGame(file) == SavedGameCheck::kNotRegular) {
    outcome.failure = Failure{FailedStep::kNotRegular, 0, nullptr};
    return false;
  }
  SavedGameFile now;
  if (!locateSavedGame(file.path, now) && !now.exists) return true;
  outcome.changed = true;
  return false;
}

// The records of the save: where the party is in the file saved and, when
// the history copy holds the file as loaded, in the copy.
std::optional<HistoryCopy> keepRecords(const SavedGameFile& file, const SaveOrders& orders,
                                       PartyPlace saved,
                                       const std::string& copyName, bool copyHoldsLoaded,
                                       const std::string& stateHome) {
  saved.realPath = savedGameRealPath(file);
  saved.identity = file.identity;
  // A game whose copies have no name has no records either.
  const std::string name = saveRecordName(saved.realPath);
  if (name.empty()) return std::nullopt;
  HistoryCopy kept = keepHistoryRecord(stateHome, name, partyPlaceText(saved));
  if (!kept.kept() || !copyHoldsLoaded || !orders.placeAsLoaded ||
      copyName.empty())
    return kept;
  PartyPlace copied = *orders.placeAsLoaded;
  copied.realPath = saved.realPath;
  return keepHistoryRecord(stateHome, copyRecordName(copyName), partyPlaceText(copied));
}

// What the history keeps of a save: a copy of the file it replaced, then
// the records. Nothing more once the copy failed (unless the orders want
// the save's record all the same): a record of the saved game's past
// version is never used.
void keepInHistory(const SavedGameFile& file, const SaveOrders& orders,
                   const std::optional<PartyPlace>& placeSaved, bool replacedLoaded,
                   CopyAhead* ahead, SaveOutcome& outcome) {
  std::string copyName;
  if (outcome.written.replacedPrevious) {
    outcome.copy = keepCopy(file.folder.fd, backupName(file.name), savedGameRealPath(file),
                            std::time(nullptr), outcome.stateHome, ahead);
    if (outcome.copy->kept()) copyName = outcome.copy->name;
    if (outcome.copy->failure && !orders.recordsWithoutCopy) return;
  }
  // Only a file that stood under the name before this save is the file as
  // it was; a backup left by an earlier run is not.
  const bool copyHoldsLoaded = replacedLoaded && outcome.written.replacedPrevious;
  if (placeSaved)
    outcome.records =
        keepRecords(file, orders, *placeSaved, copyName, copyHoldsLoaded, outcome.stateHome);
}

// Opens the saved game for writing and takes its lock, then checks again:
// another run may have saved while this one waited.
bool lockAndCheck(const SavedGameFile& file, const SaveOrders& orders, SavedGameLock& lock,
                  SaveOutcome& outcome) {
  if (file.exists && !mayWrite(file, orders, outcome)) return false;
  outcome.failure = lockSavedGame(file, kSaveLockWaitMilliseconds, lock);
  if (outcome.failure) return false;
  return file.exists ? mayWrite(file, orders, outcome) : mayWriteWhereNoneWas(file, outcome);
}

}  // namespace

SaveOutcome saveGame(SavedGameFile& file, BitImage& image, const SaveOrders& orders) {
  // One lock file in each folder for all the save's temporary names, gone
  // before the signals that the outcome holds are let through.
  KeptClaims claims;
  SaveOutcome outcome;
  SavedGameLock lock;
  if (!lockAndCheck(file, orders, lock, outcome)) return outcome;
  // What killed saves left in the folder goes first: an old backup set
  // aside is back under its name, and a second name of the game gone,
  // before this save looks at either.
  sweepLeftNames(file.folder.fd);
  // Whether the save replaces the file as loaded, rather than one another
  // program wrote and a second try writes over.
  const bool replacedLoaded = checkSavedGame(file) == SavedGameCheck::kUnchanged;
  std::optional<PartyPlace> placeSaved = orders.placeSaved;
  if (orders.encoder.encode) {
    placeSaved.emplace();
    orders.encoder.encode(orders.encoder.context, image, *placeSaved);
  }
  outcome.stateHome = stateHomePath();
  // A large file as loaded is copied for the history while it is saved;
  // one that a rewrite in place is still to make good is not.
  CopyAheadHandle ahead;
  if (replacedLoaded && !file.backupHoldsLoaded)
    ahead = startHistoryCopyAhead(file.folder.fd, file.name, outcome.stateHome);
  // A signal that ends the run waits until what the save came to is said.
  outcome.held.emplace();
  outcome.written = saveSavedGame(file, image, lock);
  if (!outcome.written.saved) {
    outcome.failure = outcome.written.failure;
    return outcome;
  }
  keepInHistory(file, orders, placeSaved, replacedLoaded, ahead.get(), outcome);
  return outcome;
}
