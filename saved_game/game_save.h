// The save's door: every save of the saved game holds it (holdSave), puts
// the party into the image while it is held, then commits it (commitSave),
// which gives back one outcome for its caller to tell; a save held and not
// committed is let go (rollbackSave, or the held save's end) with nothing
// written. It prints nothing, and it meets the world only as the run's
// SaveWorld gives it: the base folder for state, the clock, the wait, the
// cores.
//
// A save goes through these states, and stops at the first that fails:
//
//            holdSave                                  the caller   commitSave
//   checked ------> locked ------> checked again ------> encoded ------> written
//     |               |                 |                                   |
//     | changed,      | kOpen,          | changed,                          | kOpen, kWrite,
//     | kNotRegular   | kLockBusy,      | kNotRegular                       | kBackup
//     |               | kReadLocked     |                                   |
//     v               v                 v                                   v
//   refused         failed           refused (lock let go)             failed: the file,
//   (nothing made)  (nothing made)                                     backup and history
//                                                                      as they were
//   written ------> copy kept in the history ------> records kept ------> done
//                     |                                |
//                     | failed: no records             | failed
//                     v                                v
//                   saved all the same, the outcome saying what was not kept
//
// The check before the lock spares a wait for a save that could not go on;
// the one after it counts, since another save may have replaced the file
// while this one waited. Then what killed saves left in the game's folder
// is swept away (run_claim.h), as it is from the history folder before the
// copy; the save's own temporary names share one lock file in each folder
// until the save is let go. The image is encoded only once the save is
// held, so that nothing is said of a party that is not saved. From the
// write on the signals that end a run are held, and they stay held while
// the outcome lives: what the save came to is said before a signal can end
// the run. The lock and the claims go when commitSave returns; the outcome
// holds nothing else.
//
// A large saved game, unchanged since it was loaded, is copied for the
// history on a thread of its own while the save writes (copy_ahead.h); the
// history keeps that copy only where the backup turns out to be the file
// it copied, not written while it was copied, and a failed save drops it.
// Otherwise the history copies the file that the save left at the backup's
// name, from the descriptor the save holds of it. The history folder is
// the one the save found as it began, held open; where it is no longer at
// its path when the copy is to take its name, no copy is kept.
#pragma once

#include <optional>
#include <string>

#include "bits/bit_image.h"
#include "files/failure.h"
#include "files/run_claim.h"
#include "process/held_signals.h"
#include "records/party_place.h"
#include "saved_game/save_world.h"
#include "saved_game/saved_game_file.h"
#include "saved_game/saved_game_lock.h"
#include "saved_game/write_back.h"

/// What a save does with a saved game that another program has changed
/// since it was loaded.
enum class IfChanged {
  kWarnOnce,  // writes nothing unless the run warned of it once already
  kRefuse,    // writes nothing
};

/// What the run knows of the saved game and wants of its save.
struct SaveOrders {
  IfChanged ifChanged = IfChanged::kWarnOnce;
  bool warnedOfChange = false;  // the run has said once that the file changed since the load
  // The record of the history copy: the party's place in the file as
  // loaded, kept only when the copy holds that file.
  std::optional<PartyPlace> placeAsLoaded;
  bool recordsWithoutCopy = false;  // the save's record is kept even when the copy failed
  // The saved game as it stands is kept in the history, under the lock and
  // after the change check, before anything is written; where it cannot
  // be, nothing is. A file that holds what the newest copy holds is kept
  // already. No copy is thinned out until the save is done, and a save that
  // fails takes its copy out of the history again.
  bool keepFirst = false;
};

/// The part of a save that stopped it.
enum class SavePart {
  kSavedGame,  // the checks, the lock or the write of the saved game
  kCopyFirst,  // with keepFirst: the copy of the file as it stands, kept before the write
};

/// What a save came to: what stopped it, if anything did, and the facts
/// that its messages need.
struct SaveOutcome {
  // What kept the file from being saved, when something did, in `part`:
  // of the saved game kNotRegular, kLockBusy, kReadLocked, kOpen, kWrite,
  // kBackup, or kChanged (refused: the file changed since it was loaded,
  // or, missing at the load, is there now, and the orders let it be); of
  // the copy first, why it could not be kept. Then nothing was written,
  // unless a failed rewrite in place left the previous file in the backup.
  Failure stopped;
  SavePart part = SavePart::kSavedGame;
  int paddedBits = 0;             // the 0-bits added to end the file on a whole byte
  std::string backupShown;        // the backup's path as the messages show it
  bool previousInBackup = false;  // the file the save replaced, or the saved game as it was
                                  // before a rewrite in place that failed, is in the backup
  // Once saved, what the history did not keep, as warnings: why no copy
  // of the file replaced was kept, and why the save's records were not.
  Failure copyFailed;
  Failure recordsFailed;
  bool clockBehind = false;   // the copy was kept while the clock read earlier than the
                              // newest copy's time
  std::string historyFolder;  // the history folder of the save, as the messages name it
                              // (kHistoryFolderUnset where there is no base folder for state)
  std::optional<HeldSignals> held;  // the signals that end a run, from the write on
  bool saved() const { return !stopped; }
  bool changed() const {
    return part == SavePart::kSavedGame && stopped.step == FailedStep::kChanged;
  }
};

/// A save held: the saved game locked and found as the orders let it be
/// written, with the run's claims on its folders; or, where holdSave
/// refused, why. Everything it holds goes when it is let go.
struct HeldSave {
  SavedGameFile* file = nullptr;  // the saved game held; none once let go, or never held
  const SaveWorld* world = nullptr;
  SaveOrders orders;
  bool replacedLoaded = false;    // the file under the name is the file as loaded
  std::optional<KeptClaims> claims;
  SavedGameLock lock;
  SaveOutcome refused;            // where holdSave refused: what stopped it
  HeldSave() = default;
  HeldSave(const HeldSave&) = delete;
  HeldSave& operator=(const HeldSave&) = delete;
  ~HeldSave();
};

/// Holds the save of the saved game `file` in `held` (see the states
/// above): a file changed since the load is held only as `orders` let it,
/// one that is no longer a regular file never, nor one this run may not
/// write; a lock that another save keeps for the world's wait means no
/// hold. A saved game missing at the load (file.exists false) must still be
/// missing. False, with held.refused saying why, when the save may not go
/// on; nothing is made then.
bool holdSave(SavedGameFile& file, const SaveWorld& world, const SaveOrders& orders,
              HeldSave& held);

/// Writes `image` over the saved game that `held` holds, keeps the copy of
/// the file it replaced in the history and the records (`placeSaved`, the
/// party's place as saved, the save's own; none keeps no record of it),
/// then lets the save go. The file takes the identity of what the save
/// left. A save that holdSave refused writes nothing: its outcome is the
/// refusal.
SaveOutcome commitSave(HeldSave& held, const BitImage& image,
                       const std::optional<PartyPlace>& placeSaved);

/// Lets go of all that `held` holds, the lock and the claims, with nothing
/// written; a save let go already stays so.
void rollbackSave(HeldSave& held);
