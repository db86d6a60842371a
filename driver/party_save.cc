#include "driver/party_save.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bits/bit_image.h"
#include "text/conversions.h"
#include "driver/party_history.h"
#include "save/party_place_file.h"
#include "os/held_signals.h"
#include "save/saved_game_file.h"
#include "save/saved_game_lock.h"
#include "save/write_back.h"
#include "records/character_record.h"
#include "records/locator.h"
#include "records/party_codec.h"
#include "records/party_place.h"
#include "text/shown_text.h"

namespace {

// Whether the save may write now: none, or why not. Another program may
// have rewritten or replaced the saved game while the editor waited: that
// is said once, and the next QUIT writes over it; something that is no
// regular file is never written over.
std::optional<PartySave> refusal(const SavedGameFile& saved, bool& warnedOfChange,
                                 IfChanged ifChanged, const std::string& errorLead,
                                 std::FILE* err) {
  switch (checkSavedGame(saved)) {
    case SavedGameCheck::kUnchanged:
      return std::nullopt;
    case SavedGameCheck::kNotRegular:
      tellFileFailure(err, FileTask::kSave, saved.path, Failure{FailedStep::kNotRegular, 0, nullptr},
                      SaveLeft{}, errorLead);
      return PartySave::kNotWritten;
    case SavedGameCheck::kChanged:
      if (ifChanged == IfChanged::kRefuse) return PartySave::kChanged;
      if (warnedOfChange) return std::nullopt;
      warnedOfChange = true;
      std::fprintf(err,
                   "WARNING: saved game file '%s' has changed since it was loaded; QUIT again "
                   "to write over it, or ABORT\n",
                   shownText(saved.path, err).c_str());
      return PartySave::kNotWritten;
  }
  return PartySave::kNotWritten;
}

// Opens the saved game for writing and takes its lock: none, or why the
// save does not go on. Another run may have saved while this one waited:
// the change check is made again once the lock is held.
std::optional<PartySave> lockForSave(const SavedGameFile& saved, SavedGameLock& lock,
                                     bool& warnedOfChange, IfChanged ifChanged,
                                     const std::string& errorLead, std::FILE* err) {
  Failure failed = lockSavedGame(saved, kSaveLockWaitMilliseconds, lock);
  if (!failed) return refusal(saved, warnedOfChange, ifChanged, errorLead, err);
  tellFileFailure(err, FileTask::kSave, saved.path, failed, SaveLeft{backupPathShown(saved)},
                  errorLead);
  return PartySave::kNotWritten;
}

// At a terminal the player hears that QUIT has saved, and where the previous
// file went, before anything else is said; pipes and files get no word.
void tellSaved(std::FILE* out, const SavedGameFile& file, const SaveResult& saved) {
  std::string path = shownText(file.path, out);
  if (saved.replacedPrevious)
    std::fprintf(out, "Saved '%s'; the previous file is in '%s'\n", path.c_str(),
                 shownText(saved.backupShown, out).c_str());
  else
    std::fprintf(out, "Saved '%s'\n", path.c_str());
  std::fflush(out);
}

// The party is found by its leader's first name: whether the next run can
// find it by the name now in slot 0, typed on the command line (where it
// is upper-cased and ends at its first NUL). The search of the saved game
// must meet it first where the party begins, which it does only if it
// gives the same codes. A name with a byte outside the printable ASCII is
// shown otherwise than it is typed (a control byte in caret notation), so
// it never counts. A first name unchanged since the load finds it as it
// did then.
bool leaderFindsParty(LoadedParty& loaded, const CharacterRecord& leader) {
  BitImage& image = *loaded.image;
  if (std::string(image.bits + loaded.leaderPosition, kNamePatternBits) == loaded.leaderPattern)
    return loaded.placeAsLoaded.leaderFindsParty;
  std::string name(leader.firstName, strnlen(leader.firstName, kFirstNameCharacters));
  int32_t cursor = image.position;
  bool found =
      typableName(name) && findCharacter(image, toUpperCopy(name)) == loaded.leaderPosition;
  image.position = cursor;
  return found;
}

// A save that put another first name in slot 0 says whether the next run
// can open the party by it.
void tellOfNewLeader(LoadedParty& loaded, const CharacterRecord& leader, bool found,
                     std::FILE* err) {
  BitImage& image = *loaded.image;
  if (std::string(image.bits + loaded.leaderPosition, kNamePatternBits) == loaded.leaderPattern)
    return;
  std::string name(leader.firstName, strnlen(leader.firstName, kFirstNameCharacters));
  if (found)
    std::fprintf(err, "NOTE: the party now begins with '%s'; open it by that name next time\n",
                 shownText(name, err).c_str());
  else
    std::fprintf(err,
                 "WARNING: the party now begins with '%s', and no name given on the command "
                 "line finds it there\n",
                 shownText(name, err).c_str());
}

// What the history keeps of a save: a copy of the file it replaced, then
// where the party is in the file saved and, when that copy holds the file
// as loaded, in the copy. Nothing more once the copy failed: its warning
// said why, and a record of the saved game's past version is never used.
void keepInHistory(LoadedParty& loaded, const Party& party, const SaveResult& saved,
                   bool replacedLoaded, bool leaderFinds, std::FILE* err) {
  HistoryCopy copy;
  if (saved.replacedPrevious) {
    copy = keepSaveInHistory(loaded.saved, err);
    if (copy.outcome == HistoryOutcome::kFailed) return;
  }
  PartyPlace place = partyPlaceOf(party, *loaded.image, loaded.leaderPosition);
  place.realPath = savedGameRealPath(loaded.saved);
  place.identity = loaded.saved.identity;
  place.leaderFindsParty = leaderFinds;
  std::optional<PartyPlace> copied;
  if (replacedLoaded) {
    copied = loaded.placeAsLoaded;
    copied->realPath = place.realPath;
  }
  keepPartyPlaces(place, copy.name, copied, err);
}

}  // namespace

void tellSaveOutcome(std::FILE* err, const std::string& path, const SaveResult& saved,
                     const std::string& errorLead) {
  if (saved.paddedBits > 0)
    std::fprintf(err, "WARNING: adding %d 0-bits to end of file\n", saved.paddedBits);
  if (saved.saved) return;
  tellFileFailure(err, FileTask::kSave, path, saved.failure,
                  SaveLeft{saved.backupShown, saved.previousInBackup}, errorLead);
}

PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange, IfChanged ifChanged) {
  if (std::optional<PartySave> refused =
          refusal(loaded.saved, warnedOfChange, ifChanged, kErrorLead, state.err))
    return *refused;
  SavedGameLock lock;
  if (std::optional<PartySave> refused =
          lockForSave(loaded.saved, lock, warnedOfChange, ifChanged, kErrorLead, state.err))
    return *refused;
  // Whether the save replaces the file as loaded, rather than one another
  // program wrote and a second QUIT writes over.
  bool replacedLoaded = checkSavedGame(loaded.saved) == SavedGameCheck::kUnchanged;
  BitImage& image = *loaded.image;
  encodeParty(image, loaded.leaderPosition, edit.party, printedNotes(state));
  // A signal that ends the run waits until what the save came to is said.
  HeldSignals held;
  SaveResult saved = saveSavedGame(loaded.saved, image, lock);
  tellSaveOutcome(state.err, loaded.saved.path, saved);
  std::fflush(state.err);
  if (!saved.saved) return PartySave::kNotWritten;
  if (isTerminal(state.out)) tellSaved(state.out, loaded.saved, saved);
  // Only a file that stood under the name before this save is the file
  // as it was; a backup left by an earlier run is not.
  bool leaderFinds = leaderFindsParty(loaded, edit.party.slots[0]);
  keepInHistory(loaded, edit.party, saved, replacedLoaded && saved.replacedPrevious, leaderFinds,
                state.err);
  tellOfNewLeader(loaded, edit.party.slots[0], leaderFinds, state.err);
  return PartySave::kSaved;
}

PartySave saveWholeImage(LoadedParty& loaded, RunState& state, const std::string& errorLead,
                         std::string& copyName) {
  bool warnedOfChange = !loaded.saved.exists;  // a missing file is checked below instead
  if (loaded.saved.exists) {
    if (std::optional<PartySave> refused =
            refusal(loaded.saved, warnedOfChange, IfChanged::kRefuse, errorLead, state.err))
      return *refused;
  }
  SavedGameLock lock;
  const IfChanged ifChanged = loaded.saved.exists ? IfChanged::kRefuse : IfChanged::kWarnOnce;
  if (std::optional<PartySave> refused =
          lockForSave(loaded.saved, lock, warnedOfChange, ifChanged, errorLead, state.err))
    return *refused;
  SavedGameFile now;
  if (!loaded.saved.exists && (!locateSavedGame(loaded.saved.path, now) || now.exists))
    return PartySave::kChanged;
  HeldSignals held;
  SaveResult saved = saveSavedGame(loaded.saved, *loaded.image, lock);
  tellSaveOutcome(state.err, loaded.saved.path, saved, errorLead);
  std::fflush(state.err);
  if (!saved.saved) return PartySave::kNotWritten;
  copyName.clear();
  if (saved.replacedPrevious) {
    HistoryCopy copy = keepSaveInHistory(loaded.saved, state.err);
    if (copy.outcome == HistoryOutcome::kKept) copyName = copy.name;
  }
  return PartySave::kSaved;
}
