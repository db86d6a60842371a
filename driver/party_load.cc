#include "driver/party_load.h"

#include <new>

#include "files/saved_game_load.h"
#include "files/write_back.h"
#include "records/locator.h"
#include "records/party_codec.h"
#include "records/party_extent.h"
#include "text/shown_text.h"

namespace {

// Once, after the decoding's own messages for each field it could not read.
void warnOfPartyPastEnd(const PartyEdit& edit, std::FILE* err) {
  if (edit.bitsInFile == kPartyBits) return;
  std::fprintf(err,
               "WARNING: the party runs %d bits past the end of the file; those bits read as 0 "
               "and cannot be changed\n",
               kPartyBits - edit.bitsInFile);
}

}  // namespace

void tellLoadFailure(std::FILE* err, const std::string& path, LoadStep failed) {
  std::string shown = shownText(path, err);
  switch (failed) {
    case LoadStep::kNone:
      return;
    case LoadStep::kOpen:
      std::fprintf(err, "ERROR: Could not open saved game file '%s'\n", shown.c_str());
      return;
    case LoadStep::kTooLarge:
      std::fprintf(err, "ERROR: saved game file '%s' is too large\n", shown.c_str());
      return;
    case LoadStep::kNoStructures:
      std::fputs("ERROR: Could not allocate memory for internal strutures\n", err);
      return;
    case LoadStep::kNoBits:
      std::fputs("ERROR: Could not allocate memory to unpack saved game\n", err);
      return;
    case LoadStep::kRead:
      std::fprintf(err, "ERROR: Could not read saved game file '%s'\n", shown.c_str());
      return;
  }
}

bool loadParty(const CommandLine& commandLine, RunState& state, bool mayBeSaved,
               LoadedParty& loaded) {
  LoadStep failed;
  // The leader is searched for as the file is read, in the same pass.
  BitSearch search;
  startCharacterSearch(search, commandLine.leaderName);
  loaded.image = loadBitImage(commandLine.savePath, loaded.saved, failed, &search);
  if (!loaded.image) {
    tellLoadFailure(state.err, commandLine.savePath, failed);
    return false;
  }
  state.savePath = commandLine.savePath;
  state.savedGame = loaded.saved.identity.id;
  loaded.leaderPattern = namePattern(commandLine.leaderName);
  loaded.leaderPosition = foundCharacter(*loaded.image, search);
  if (loaded.leaderPosition == kNotFound) {
    std::fputs("ERROR: couldn't find the char name you specified\n", state.err);
    return false;
  }
  loaded.edit.reset(new (std::nothrow) PartyEdit);
  if (!loaded.edit) {
    std::fputs("ERROR: couldn't allocate memory for party\n", state.err);
    return false;
  }
  decodeParty(*loaded.image, loaded.leaderPosition, loaded.edit->party, state.debugMode, state.out,
              state.err);
  startPartyEdit(*loaded.edit);
  loaded.edit->bitsInFile = partyBitsInImage(loaded.leaderPosition, loaded.image->length);
  warnOfPartyPastEnd(*loaded.edit, state.err);
  // Found out now rather than at QUIT, after all the editing.
  if (mayBeSaved && !backupNameFits(loaded.saved)) {
    std::fprintf(state.err, "ERROR: backup name '%s' is too long for this file system\n",
                 shownText(backupPathShown(loaded.saved), state.err).c_str());
    return false;
  }
  return true;
}
