#include "saved_game/game_save.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "files/file_identity.h"
#include "files/path_names.h"
#include "files/regular_file.h"
#include "history/copy_ahead.h"
#include "history/save_history.h"
#include "saved_game/saved_game_lock.h"
#include "saved_game/write_back.h"

namespace {

// Whether the save may write now; else the outcome says why not. Another
// program may have rewritten or replaced the saved game while the editor
// waited: the save is refused, unless the run has said so once already and
// may write over it; something that is no regular file is never written
// over.
bool mayWrite(const SavedGameFile& file, const SaveOrders& orders, SaveOutcome& outcome) {
  const Failure check = checkSavedGame(file);
  if (!check) return true;
  if (check.step == FailedStep::kChanged && orders.ifChanged == IfChanged::kWarnOnce &&
      orders.warnedOfChange)
    return true;
  outcome.stopped = check;
  return false;
}

// The same once the lock is held, for a saved game missing at the load: it
// must be missing still (something no regular file is refused as such).
bool mayWriteWhereNoneWas(const SavedGameFile& file, SaveOutcome& outcome) {
  if (Failure check = checkSavedGame(file); check.step == FailedStep::kNotRegular) {
    outcome.stopped = check;
    return false;
  }
  SavedGameFile now;
  if (!locateSavedGame(file.path, now) && !now.exists) return true;
  outcome.stopped = Failure(FailedStep::kChanged, 0);
  return false;
}

// What the save knew of the file it replaced, taken before the save
// changes `file`.
struct AsLoaded {
  FileIdentity identity;
  std::optional<FileContent> content;
};

// The record of the copy of the file a save replaced: where the party is
// in it and what it holds where that is the file as loaded, else the saved
// game it is a copy of alone.
PartyPlace copyRecordOf(const std::string& realPath, const SaveOrders& orders,
                        bool copyHoldsLoaded, const AsLoaded& loaded) {
  if (!copyHoldsLoaded) return fileOnlyPlace(realPath, FileIdentity{}, std::nullopt);
  PartyPlace copied = orders.placeAsLoaded && orders.placeAsLoaded->partyKnown
                          ? *orders.placeAsLoaded
                          : fileOnlyPlace(realPath, loaded.identity, std::nullopt);
  copied.realPath = realPath;
  if (loaded.content) copied.content = loaded.content->hash;
  return copied;
}

// The backup that holds the file as loaded has a record of its own, as of
// its last save, so that it too opens where the party begins by any of its
// names while it is as the save left it.
std::optional<HistoryRecord> backupRecordOf(const SavedGameFile& file, const SaveOrders& orders,
                                            const AsLoaded& loaded) {
  if (!orders.placeAsLoaded || !orders.placeAsLoaded->partyKnown) return std::nullopt;
  const std::string backup = backupName(file.name);
  PartyPlace place = *orders.placeAsLoaded;
  struct stat info;
  if (!realPathOf(file.folder.fd, backup, place.realPath) ||
      fstatat(file.folder.fd, backup.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode))
    return std::nullopt;
  place.identity = identityOf(info);
  place.content.reset();
  if (loaded.content && loaded.content->size == place.identity.size) place.content = loaded.content->hash;
  return HistoryRecord{saveRecordName(place.realPath), partyPlaceText(place)};
}

// The records of the save, written into the history folder at one go:
// where the party is in the file saved; the record of the history copy
// made, `copyName`; and, when the backup holds the file as loaded, the
// backup's.
std::optional<HistoryCopy> keepRecords(const SavedGameFile& file, const SaveOrders& orders,
                                       const std::optional<PartyPlace>& placeSaved,
                                       const std::string& copyName, bool copyHoldsLoaded,
                                       const AsLoaded& loaded, const std::string& stateHome) {
  const std::string realPath = savedGameRealPath(file);
  // A game whose copies have no name has no records either.
  const std::string name = saveRecordName(realPath);
  if (name.empty()) return std::nullopt;
  std::vector<HistoryRecord> records;
  if (placeSaved) {
    PartyPlace saved = *placeSaved;
    saved.realPath = realPath;
    saved.identity = file.identity;
    saved.content.reset();
    records.push_back({name, partyPlaceText(saved)});
  }
  if (!copyName.empty())
    records.push_back({copyRecordName(copyName),
                       partyPlaceText(copyRecordOf(realPath, orders, copyHoldsLoaded, loaded))});
  if (copyHoldsLoaded && placeSaved)
    if (std::optional<HistoryRecord> backup = backupRecordOf(file, orders, loaded))
      records.push_back(*backup);
  if (records.empty()) return std::nullopt;
  return keepHistoryRecords(stateHome, records);
}

// What the save learnt of the old file just before it made its backup:
// whether it was still the file as loaded, change time too, and, for a
// copy made ahead, whether it was written while it was copied.
struct BackupCheck {
  CopyAhead* ahead = nullptr;
  FileIdentity loaded;
  bool looked = false;
  bool asLoaded = false;
};

void lookBeforeBackup(void* context, int old) {
  BackupCheck& check = *static_cast<BackupCheck*>(context);
  if (check.looked) return;  // the first backup step counts
  check.looked = true;
  if (check.ahead) settleCopyAhead(*check.ahead, old);
  struct stat now;
  check.asLoaded = old >= 0 && fstat(old, &now) == 0 && sameIdentity(identityOf(now), check.loaded);
}

// The copy of the file the save replaced: from the descriptor the save
// holds of its backup; by the backup's name only where it holds none.
HistoryCopy keepBackup(const SavedGameFile& file, int backup, int history, CopyAhead* ahead,
                       const SaveWorld& world, const std::optional<FileContent>& asLoaded) {
  if (backup < 0)
    return keepCopy(file.folder.fd, backupName(file.name), savedGameRealPath(file), world.clock(),
                    world.stateHome, ahead, asLoaded);
  CopyPlacing placing;
  placing.history = history;
  return keepCopyOf(backup, savedGameRealPath(file), world.clock(), world.stateHome, placing, ahead,
                    asLoaded);
}

// With keepFirst: the saved game, the file as loaded, kept in the history
// before anything is written, as `kept`. False, with the outcome saying
// why, where it cannot be; a saved game missing at the load has nothing to
// keep.
bool keepFirst(const SavedGameFile& file, const SaveWorld& world, int history,
               std::optional<HistoryCopy>& kept, SaveOutcome& outcome) {
  if (!file.exists) return true;
  struct stat info;
  Descriptor game;
  const Failure opened =
      openRegularFile(file.folder.fd, file.name, O_RDONLY | O_NOFOLLOW, game, info);
  if (game && !sameIdentity(identityOf(info), file.identity)) {
    outcome.stopped = Failure(FailedStep::kChanged, 0);
    return false;
  }
  CopyPlacing placing;
  placing.history = history;
  placing.newestCounts = true;
  placing.thinLater = true;
  if (!game) {
    kept.emplace();
    kept->failure = opened;
  } else {
    kept = keepCopyOf(game.fd, savedGameRealPath(file), world.clock(), world.stateHome, placing);
  }
  if (!kept->failure) return true;
  outcome.stopped = kept->failure;
  outcome.part = SavePart::kCopyFirst;
  return false;
}

// What the history keeps of a save that replaced a file where
// `replacedPrevious`: a copy of that file (unless it was kept before the
// write, `keptFirst`), then the records; the outcome says what was not
// kept. Nothing more once the copy failed (unless the orders want the
// save's record all the same): a record of the saved game's past version
// is never used.
void keepInHistory(const SavedGameFile& file, const SaveOrders& orders,
                   const std::optional<PartyPlace>& placeSaved, bool replacedLoaded,
                   bool replacedPrevious, const std::optional<HistoryCopy>& keptFirst,
                   const AsLoaded& loaded, CopyAhead* ahead, int backup, int history,
                   const SaveWorld& world, SaveOutcome& outcome) {
  // Only a file that stood under the name before this save is the file as
  // it was; a backup left by an earlier run is not.
  const bool copyHoldsLoaded = replacedLoaded && replacedPrevious;
  std::optional<HistoryCopy> copy = keptFirst;
  if (!copy && replacedPrevious) {
    std::optional<FileContent> content;
    if (copyHoldsLoaded) content = loaded.content;
    copy = keepBackup(file, backup, history, ahead, world, content);
    outcome.copyFailed = copy->failure;
    // A history folder moved meanwhile takes the record of the save all
    // the same, in the folder now at the path: it only helps.
    const bool moved = copy->failure.cause == kHistoryFolderMoved;
    if (copy->failure && !orders.recordsWithoutCopy && !moved) return;
  }
  std::string copyName;
  if (copy && copy->kept()) {
    outcome.clockBehind = copy->clockBehind;
    // A copy that the newest copy was already has its record.
    if (!copy->sameAsNewest) copyName = copy->name;
  }
  if (const std::optional<HistoryCopy> records = keepRecords(
          file, orders, placeSaved, copyName, copyHoldsLoaded, loaded, world.stateHome))
    outcome.recordsFailed = records->failure;
}

// Whether the newest copy in the history holds the file as loaded already,
// so that the save keeps no copy of it and none is begun.
bool newestCopyHoldsLoaded(const SavedGameFile& file, int history) {
  return file.contentAsLoaded &&
         newestCopyHolds(history, savedGameRealPath(file), *file.contentAsLoaded);
}

// Opens the saved game for writing and takes its lock, then checks again:
// another run may have saved while this one waited.
bool lockAndCheck(const SavedGameFile& file, const SaveOrders& orders, int waitMilliseconds,
                  SavedGameLock& lock, SaveOutcome& outcome) {
  if (file.exists && !mayWrite(file, orders, outcome)) return false;
  outcome.stopped = lockSavedGame(file, waitMilliseconds, lock);
  if (outcome.stopped) return false;
  return file.exists ? mayWrite(file, orders, outcome) : mayWriteWhereNoneWas(file, outcome);
}

}  // namespace

HeldSave::~HeldSave() { rollbackSave(*this); }

bool holdSave(SavedGameFile& file, const SaveWorld& world, const SaveOrders& orders,
              HeldSave& held) {
  rollbackSave(held);
  held.refused.stopped = Failure{};
  // One lock file in each folder for all the save's temporary names, gone
  // before the signals that the outcome holds are let through.
  held.claims.emplace();
  if (!lockAndCheck(file, orders, world.lockWaitMilliseconds, held.lock, held.refused)) {
    rollbackSave(held);
    return false;
  }
  // What killed saves left in the folder goes first: an old backup set
  // aside is back under its name, and a second name of the game gone,
  // before this save looks at either.
  sweepLeftNames(file.folder.fd);
  // Whether the save replaces the file as loaded, rather than one another
  // program wrote and a second try writes over.
  held.replacedLoaded = !checkSavedGame(file);
  held.file = &file;
  held.world = &world;
  held.orders = orders;
  return true;
}

namespace {

// The held save written and kept in the history (see commitSave).
SaveOutcome writeHeld(HeldSave& held, const BitImage& image,
                      const std::optional<PartyPlace>& placeSaved) {
  SavedGameFile& file = *held.file;
  const SaveWorld& world = *held.world;
  const SaveOrders& orders = held.orders;
  SaveOutcome outcome;
  outcome.historyFolder =
      world.stateHome.empty() ? kHistoryFolderUnset : historyFolderIn(world.stateHome);
  const Descriptor history = openHistoryFolderAsItIs(world.stateHome);
  std::optional<HistoryCopy> keptFirst;
  if (orders.keepFirst && !keepFirst(file, world, history.fd, keptFirst, outcome)) return outcome;
  // A large file as loaded is copied for the history while it is saved;
  // one that a rewrite in place is still to make good is not, nor one that
  // the newest copy holds already.
  CopyAheadHandle ahead;
  if (held.replacedLoaded && !file.backupHoldsLoaded && !keptFirst &&
      file.identity.size >= kCopyAheadBytes && !newestCopyHoldsLoaded(file, history.fd))
    // Quiet: what kept it from starting is met again, and told, when the
    // backup itself is copied.
    startHistoryCopyAhead(file.folder.fd, file.name, history.fd, ahead);
  // A signal that ends the run waits until what the save came to is said.
  outcome.held.emplace();
  BackupCheck check;
  check.ahead = ahead.get();
  check.loaded = file.identity;
  BackupWatch watch;
  watch.beforeBackup = lookBeforeBackup;
  watch.context = &check;
  const AsLoaded loaded{file.identity, file.contentAsLoaded};
  const SaveResult written = saveBitImage(file, image, held.lock, &watch, world.cores);
  outcome.paddedBits = written.paddedBits;
  outcome.backupShown = written.backupShown;
  if (keptFirst)
    finishKeptCopy(world.stateHome, savedGameRealPath(file), *keptFirst, written.saved);
  if (!written.saved) {
    outcome.stopped = written.failure;
    outcome.previousInBackup = written.previousInBackup;
    return outcome;
  }
  outcome.previousInBackup = written.replacedPrevious;
  // What the name holds now is not the file as loaded. The copy holds the
  // file as loaded only where nothing wrote into it before the save made
  // its backup.
  file.contentAsLoaded.reset();
  keepInHistory(file, orders, placeSaved, held.replacedLoaded && check.asLoaded,
                written.replacedPrevious, keptFirst, loaded, ahead.get(), watch.backup.fd,
                history.fd, world, outcome);
  return outcome;
}

}  // namespace

SaveOutcome commitSave(HeldSave& held, const BitImage& image,
                       const std::optional<PartyPlace>& placeSaved) {
  if (!held.file) return std::move(held.refused);
  SaveOutcome outcome = writeHeld(held, image, placeSaved);
  rollbackSave(held);
  return outcome;
}

void rollbackSave(HeldSave& held) {
  held.file = nullptr;
  held.world = nullptr;
  held.lock = SavedGameLock{};
  held.claims.reset();
}
