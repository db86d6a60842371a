#include "driver/party_load.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "driver/file_failures.h"
#include "history/history_reading.h"
#include "records/locator.h"
#include "records/party_codec.h"
#include "records/party_extent.h"
#include "saved_game/game_save.h"
#include "saved_game/save_world.h"
#include "saved_game/saved_game_load.h"
#include "text/conversions.h"
#include "text/shown_text.h"

namespace {

void printNote(void* context, NoteKind kind, std::string_view line) {
  const RunState& state = *static_cast<const RunState*>(context);
  std::FILE* stream = kind == NoteKind::kTrace ? state.out : state.err;
  std::fprintf(stream, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// Once, after the decoding's own messages for each field it could not read.
void warnOfPartyPastEnd(const PartyEdit& edit, std::FILE* err) {
  if (edit.bitsInFile == kPartyBits) return;
  std::fprintf(err,
               "WARNING: the party runs %d bits past the end of the file; those bits read as 0 "
               "and cannot be changed\n",
               kPartyBits - edit.bitsInFile);
}

// The name of a record's slot 0, up to its first NUL, as a name typed.
std::string firstNameText(const NameCodes& codes) {
  std::string name;
  for (uint8_t code : codes) {
    if (code == 0) break;
    name += static_cast<char>(code);
  }
  return name;
}

// The slot of the party saved last whose first name the name given
// gives, whatever the file holds now.
std::optional<int32_t> slotSavedLast(const PartyPlace& place, const PartyLine& commandLine) {
  const NameCodes name = nameCodesOf(commandLine.leaderName);
  for (int32_t slot = 0; slot < kPartySize; ++slot)
    if (place.firstNames[static_cast<std::size_t>(slot)] == name) return slot;
  return std::nullopt;
}

// The first name of slot `slot` of the party saved last, as the messages
// show it.
std::string nameSavedLast(const PartyPlace& place, int32_t slot, std::FILE* stream) {
  return shownText(firstNameText(place.firstNames[static_cast<std::size_t>(slot)]), stream);
}

// A name that was in another slot than 0 of the party saved last, in a file
// that has changed since, finds the party it is first met in now, likely
// another: said wherever the streams go, after the banner.
void noteNameMovedSince(const PartyLine& commandLine, const PartyPlace& place,
                        const RunState& state) {
  std::optional<int32_t> slot = slotSavedLast(place, commandLine);
  if (!slot || *slot == 0) return;
  std::FILE* err = state.err;
  const std::string leader = nameSavedLast(place, 0, err);
  std::fflush(state.out);
  std::fprintf(err,
               "NOTE: when '%s' was saved last, '%s' was in slot %d of the party led by '%s'; it "
               "has changed since, and the party is the one that name finds now; open it by "
               "'%s'\n",
               shownText(commandLine.savePath, err).c_str(),
               shownText(commandLine.leaderNameGiven, err).c_str(), *slot, leader.c_str(),
               leader.c_str());
}

// At a terminal, after the error of a name that finds no party: which file
// was searched for which name, and whom the party saved last there held.
void noteNameMissing(const PartyLine& commandLine, const std::optional<PartyPlace>& lastSave,
                     std::FILE* err) {
  if (!isTerminal(err)) return;
  std::fprintf(err, "NOTE: no first name '%s' in '%s'",
               shownText(commandLine.leaderNameGiven, err).c_str(),
               shownText(commandLine.savePath, err).c_str());
  if (lastSave)
    std::fprintf(err, "; the party saved last there held '%s', '%s', '%s' and '%s'",
                 nameSavedLast(*lastSave, 0, err).c_str(), nameSavedLast(*lastSave, 1, err).c_str(),
                 nameSavedLast(*lastSave, 2, err).c_str(), nameSavedLast(*lastSave, 3, err).c_str());
  std::fputc('\n', err);
}

// The party at the place the last save recorded, when that holds for the
// name given: the slot the name is in, else none.
std::optional<int32_t> openAtRecordedPlace(const PartyLine& commandLine, int32_t found,
                                           const std::optional<PartyPlace>& place,
                                           LoadedParty& loaded, const RunState& state) {
  BitImage& image = *loaded.image;
  std::optional<int32_t> slot;
  if (place)
    slot = slotAtPlace(*place, loaded.placeAsLoaded.realPath, loaded.saved.identity, image,
                       nameCodesOf(commandLine.leaderName));
  if (!slot) return std::nullopt;
  std::FILE* err = state.err;
  if (found != place->bit) {
    // After the banner, wherever the two streams go; a lost banner is told
    // at the end of the run.
    std::fflush(state.out);
    std::fprintf(err,
                 "NOTE: '%s' is in slot %d of the party saved last in '%s'; the party is opened "
                 "where it begins, with '%s'\n",
                 shownText(commandLine.leaderNameGiven, err).c_str(), *slot,
                 shownText(commandLine.savePath, err).c_str(),
                 nameSavedLast(*place, 0, err).c_str());
  }
  loaded.leaderPosition = place->bit;
  image.position = place->bit;
  loaded.placeAsLoaded.leaderFindsParty = place->leaderFindsParty;
  return slot;
}

// Where the party begins: where the last save left it (see above), else
// `found`, where the load's search met the name given. False, after
// saying so, when neither finds it.
bool findParty(const PartyLine& commandLine, int32_t found, LoadedParty& loaded,
               const RunState& state) {
  BitImage& image = *loaded.image;
  loaded.placeAsLoaded.realPath = savedGameRealPath(loaded.saved);
  loaded.placeAsLoaded.identity = loaded.saved.identity;
  const std::optional<PartyPlace> lastSave = readLastSavePlace(state.world->stateHome, loaded.placeAsLoaded.realPath);
  if (openAtRecordedPlace(commandLine, found, lastSave, loaded, state)) {
    // Found, as it counts for the note after a save, by slot 0's name.
    loaded.leaderPattern.assign(image.bits + loaded.leaderPosition, kNamePatternBits);
    return true;
  }
  loaded.leaderPattern = namePattern(commandLine.leaderName);
  loaded.leaderPosition = found;
  // A search by slot 0's first name, upper-cased as typed, meets the same
  // codes there, and first, unless upper-casing or a NUL changes them or
  // the name cannot be typed as shown.
  loaded.placeAsLoaded.leaderFindsParty = true;
  if (found == kNotFound) {
    std::fputs("ERROR: couldn't find the char name you specified\n", state.err);
    noteNameMissing(commandLine, lastSave, state.err);
    return false;
  }
  if (lastSave) noteNameMovedSince(commandLine, *lastSave, state);
  return true;
}

// The place of the party just decoded, in the file as loaded.
void notePlaceAsLoaded(LoadedParty& loaded) {
  PartyPlace& place = loaded.placeAsLoaded;
  const PartyPlace found = partyPlaceOf(loaded.edit->party, *loaded.image, loaded.leaderPosition);
  place.bit = found.bit;
  place.firstNames = found.firstNames;
  place.partyHash = found.partyHash;
  const CharacterRecord& leader = loaded.edit->party.slots[0];
  std::string name(leader.firstName, strnlen(leader.firstName, kFirstNameCharacters));
  if (!typableName(name) || nameCodesOf(toUpperCopy(name)) != place.firstNames[0])
    place.leaderFindsParty = false;
}

}  // namespace

NoteSink printedNotes(RunState& state) { return NoteSink{printNote, &state}; }

bool typableName(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

bool loadParty(const PartyLine& commandLine, RunState& state, LoadFor use, LoadedParty& loaded) {
  // The leader is searched for as the file is read, in the same pass.
  BitSearch search;
  startCharacterSearch(search, commandLine.leaderName);
  if (Failure failed = loadBitImage(commandLine.savePath, loaded.saved, loaded.image, &search,
                                     state.world->cores)) {
    tellFileFailure(state.err, FileTask::kLoad, commandLine.savePath, failed);
    return false;
  }
  state.savePath = commandLine.savePath;
  state.savedGame = loaded.saved.identity.id;
  if (!findParty(commandLine, foundCharacter(*loaded.image, search), loaded, state)) return false;
  loaded.edit.reset(new (std::nothrow) PartyEdit);
  if (!loaded.edit) {
    std::fputs("ERROR: couldn't allocate memory for party\n", state.err);
    return false;
  }
  decodeParty(*loaded.image, loaded.leaderPosition, loaded.edit->party, state.debugMode,
              printedNotes(state));
  startPartyEdit(*loaded.edit);
  notePlaceAsLoaded(loaded);
  loaded.edit->bitsInFile = partyBitsInImage(loaded.leaderPosition, loaded.image->length);
  warnOfPartyPastEnd(*loaded.edit, state.err);
  // Found out now rather than at QUIT, after all the editing.
  if (use == LoadFor::kSaving && !backupNameFits(loaded.saved)) {
    std::fprintf(state.err, "ERROR: backup name '%s' is too long for this file system\n",
                 shownText(backupPathShown(loaded.saved), state.err).c_str());
    return false;
  }
  return true;
}
