#include "driver/party_save.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bits/bit_image.h"
#include "records/character_record.h"
#include "records/locator.h"
#include "records/party_codec.h"
#include "records/party_place.h"
#include "saved_game/game_save.h"
#include "text/conversions.h"
#include "text/shown_text.h"

namespace {

// What the history kept of the save of `saved` that came to `outcome`: a
// copy that could not be made or a record that could not be kept leaves
// the save as it is, and one warning says why; a copy kept while the clock
// read earlier than the newest copy's time is said too.
void tellKeptInHistory(const SavedGameFile& saved, const SaveOutcome& outcome, std::FILE* err) {
  if (outcome.clockBehind)
    std::fprintf(err,
                 "WARNING: the clock is behind the newest copy of '%s'; its copies keep the "
                 "order of the saves\n",
                 shownText(saved.path, err).c_str());
  const std::string& folder = outcome.historyFolder;
  tellFileFailure(err, FileTask::kKeepCopy, folder, outcome.copyFailed, {}, "WARNING: ");
  tellFileFailure(err, FileTask::kRecordPlace, folder, outcome.recordsFailed, {}, "WARNING: ");
}

// A save refused for a saved game changed since it was loaded: said here,
// once, where the next try may write over it.
PartySave tellChanged(const SavedGameFile& file, IfChanged ifChanged, bool& warnedOfChange,
                      std::FILE* err) {
  if (ifChanged == IfChanged::kRefuse) return PartySave::kChanged;
  warnedOfChange = true;
  std::fprintf(err,
               "WARNING: saved game file '%s' has changed since it was loaded; QUIT again "
               "to write over it, or ABORT\n",
               shownText(file.path, err).c_str());
  return PartySave::kNotWritten;
}

// The first things a save says: why it wrote nothing, or what the write
// came to (see tellSaveOutcome). What it said is out before anything else.
PartySave tellWritten(const SavedGameFile& file, const SaveOutcome& outcome, IfChanged ifChanged,
                      bool& warnedOfChange, const std::string& errorLead, std::FILE* err) {
  PartySave said = PartySave::kSaved;
  if (outcome.changed()) {
    said = tellChanged(file, ifChanged, warnedOfChange, err);
  } else {
    tellSaveOutcome(err, file.path, outcome, errorLead);
    if (!outcome.saved()) said = PartySave::kNotWritten;
  }
  std::fflush(err);
  return said;
}

// At a terminal the player hears that QUIT has saved, and where the previous
// file went, before anything else is said; pipes and files get no word.
void tellSaved(std::FILE* out, const SavedGameFile& file, const SaveOutcome& saved) {
  std::string path = shownText(file.path, out);
  if (saved.previousInBackup)
    std::fprintf(out, "Saved '%s'; the previous file is in '%s'\n", path.c_str(),
                 shownText(saved.backupShown, out).c_str());
  else
    std::fprintf(out, "Saved '%s'\n", path.c_str());
  std::fflush(out);
}

// Whether the first name of slot 0 left by the save sits where the name
// the party was found by did.
bool leaderNameKept(const LoadedParty& loaded, const BitImage& image) {
  return std::string(image.bits + loaded.leaderPosition, kNamePatternBits) == loaded.leaderPattern;
}

// The party is found by its leader's first name: whether the next run can
// find it by the name now in slot 0, typed on the command line (where it
// is upper-cased and ends at its first NUL). The search of the saved game
// must meet it first where the party begins, which it does only if it
// gives the same codes. A name with a byte outside the printable ASCII is
// shown otherwise than it is typed (a control byte in caret notation), so
// it never counts. A first name unchanged since the load finds it as it
// did then.
bool leaderFindsParty(const LoadedParty& loaded, const BitImage& image,
                      const CharacterRecord& leader) {
  if (leaderNameKept(loaded, image)) return loaded.placeAsLoaded.leaderFindsParty;
  std::string name(leader.firstName, strnlen(leader.firstName, kFirstNameCharacters));
  return typableName(name) && firstPositionOf(image, toUpperCopy(name)) == loaded.leaderPosition;
}

// A save that put another first name in slot 0 says whether the next run
// can open the party by it.
void tellOfNewLeader(const LoadedParty& loaded, const CharacterRecord& leader, bool found,
                     std::FILE* err) {
  if (leaderNameKept(loaded, *loaded.image)) return;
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

// The members of `edit` encoded over their records in the image of the
// save held, with the notes of the encoding; gives the party's place as
// saved, and whether the name in slot 0 finds the party where it begins.
PartyPlace encodeForSave(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                         bool& leaderFinds) {
  BitImage& image = *loaded.image;
  encodeParty(image, loaded.leaderPosition, edit.party, printedNotes(state));
  leaderFinds = leaderFindsParty(loaded, image, edit.party.slots[0]);
  PartyPlace placeSaved = partyPlaceOf(edit.party, image, loaded.leaderPosition);
  placeSaved.leaderFindsParty = leaderFinds;
  return placeSaved;
}

}  // namespace

void tellSaveOutcome(std::FILE* err, const std::string& path, const SaveOutcome& outcome,
                     const std::string& errorLead) {
  if (outcome.paddedBits > 0)
    std::fprintf(err, "WARNING: adding %d 0-bits to end of file\n", outcome.paddedBits);
  if (outcome.part == SavePart::kCopyFirst)
    tellFileFailure(err, FileTask::kKeepCopy, outcome.historyFolder, outcome.stopped, {},
                    errorLead);
  else
    tellFileFailure(err, FileTask::kSave, path, outcome.stopped,
                    SaveLeft{outcome.backupShown, outcome.previousInBackup}, errorLead);
}

PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange, IfChanged ifChanged) {
  SaveOrders orders;
  orders.ifChanged = ifChanged;
  orders.warnedOfChange = warnedOfChange;
  orders.placeAsLoaded = loaded.placeAsLoaded;
  HeldSave held;
  std::optional<PartyPlace> placeSaved;
  bool leaderFinds = false;
  if (holdSave(loaded.saved, *state.world, orders, held))
    placeSaved = encodeForSave(loaded, edit, state, leaderFinds);
  const SaveOutcome outcome = commitSave(held, *loaded.image, placeSaved);
  PartySave said = tellWritten(loaded.saved, outcome, ifChanged, warnedOfChange, kErrorLead,
                               state.err);
  if (said != PartySave::kSaved) return said;
  if (isTerminal(state.out)) tellSaved(state.out, loaded.saved, outcome);
  tellKeptInHistory(loaded.saved, outcome, state.err);
  tellOfNewLeader(loaded, edit.party.slots[0], leaderFinds, state.err);
  return PartySave::kSaved;
}

PartySave saveWholeImage(LoadedParty& loaded, const SaveWorld& world,
                         const std::string& errorLead,
                         const std::optional<PartyPlace>& placeSaved,
                         const std::optional<PartyPlace>& placeAsLoaded, std::FILE* err) {
  SaveOrders orders;
  orders.keepFirst = true;
  orders.ifChanged = IfChanged::kRefuse;
  orders.placeAsLoaded = placeAsLoaded;
  orders.recordsWithoutCopy = true;
  HeldSave held;
  holdSave(loaded.saved, world, orders, held);
  const SaveOutcome outcome = commitSave(held, *loaded.image, placeSaved);
  bool warnedOfChange = false;
  PartySave said =
      tellWritten(loaded.saved, outcome, IfChanged::kRefuse, warnedOfChange, errorLead, err);
  if (said == PartySave::kSaved) tellKeptInHistory(loaded.saved, outcome, err);
  return said;
}
