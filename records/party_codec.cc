#include "records/party_codec.h"

void decodeParty(BitImage& image, int32_t leaderPosition, Party& party, bool debugMode,
                 std::FILE* out, std::FILE* err) {
  // Each decode leaves the cursor on the first bit of the next record.
  seekBits(image, leaderPosition, seekFromStart);
  for (CharacterRecord& record : party.slots) decodeCharacter(image, record, debugMode, out, err);
}

void encodeParty(BitImage& image, int32_t leaderPosition, const Party& party, std::FILE* err) {
  seekBits(image, leaderPosition, seekFromStart);
  for (const CharacterRecord& record : party.slots) encodeCharacter(image, record, err);
}
