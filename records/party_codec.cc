#include "records/party_codec.h"

void decodeParty(BitImage& image, int32_t leaderPosition, Party& party, bool debugMode,
                 const NoteSink& notes) {
  // Each decode leaves the cursor on the first bit of the next record.
  seekBits(image, leaderPosition, seekFromStart);
  for (CharacterRecord& record : party.slots) decodeCharacter(image, record, debugMode, notes);
}

void encodeParty(BitImage& image, int32_t leaderPosition, const Party& party,
                 const NoteSink& notes) {
  seekBits(image, leaderPosition, seekFromStart);
  for (const CharacterRecord& record : party.slots) encodeCharacter(image, record, notes);
}
