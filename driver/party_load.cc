#include "driver/party_load.h"

#include <new>

#include "records/locator.h"

bool loadParty(const CommandLine& commandLine, RunState& state, LoadedParty& loaded) {
  loaded.image = loadBitImage(commandLine.savePath, state.err);
  if (!loaded.image) return false;
  state.savePath = commandLine.savePath;
  state.savedGame = fileIdOf(commandLine.savePath);
  loaded.leaderPosition = findCharacter(*loaded.image, commandLine.leaderName);
  if (loaded.leaderPosition == kNotFound) {
    std::fputs("ERROR: couldn't find the char name you specified\n", state.err);
    return false;
  }
  loaded.party.reset(new (std::nothrow) Party);
  if (!loaded.party) {
    std::fputs("ERROR: couldn't allocate memory for party\n", state.err);
    return false;
  }
  // No seek between: the search left the cursor on the leader's first bit,
  // and each decode leaves it right behind its record.
  for (CharacterRecord& record : loaded.party->slots)
    decodeCharacter(*loaded.image, record, state.debugMode, state.out, state.err);
  return true;
}
