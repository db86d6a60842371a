/*
 * Turns a health value into a whole saved game by way of sampleParty and buildSavedGame, and goes
 * the other way in readMember, which takes the order and widths of the stats from kFields.
 */
#include "tests/fixture_builder.h"

namespace fixtures {

Member readMember(const std::vector<uint8_t>& bytes, int64_t bit) {
  Member member{};
  for (int c = 0; c < 7; ++c) {
    auto code = static_cast<char>(getNumber(bytes, bit + 7 * c, 7));
    // A zero code ends a name shorter than seven characters.
    if (code == '\0') break;
    member.firstName += code;
  }
  int stat = 0;
  // bit still stands at the record's start, so the widths of fields that are not stats must be
  // added too.
  for (const Field& field : kFields) {
    if (field.kind == kStat) member.stats[stat++] = static_cast<int32_t>(getNumber(bytes, bit, 8));
    // The first 8 bits are the low byte and the rest go above it: 44 followed by 1 gives 44 + 256
    // = 300.
    if (field.kind == kStatLowByteFirst)
      member.stats[stat++] = static_cast<int32_t>(getNumber(bytes, bit, 8) |
                                                  getNumber(bytes, bit + 8, field.width - 8) << 8);
    bit += field.width;
  }
  return member;
}

std::vector<uint8_t> sampleGameWithHealth(int32_t health, std::size_t totalBytes, int64_t partyBit,
                                          uint32_t seed) {
  std::array<Member, 4> party = sampleParty();
  party[0].stats[0] = health;
  return buildSavedGame(party, partyBit, totalBytes, seed);
}

std::vector<uint8_t> gameWithHealth(const SampleGame& game, int32_t health,
                                    std::size_t totalBytes) {
  // A length of 0 stands for the shape's own, so an empty game cannot be asked for here.
  return sampleGameWithHealth(health, totalBytes ? totalBytes : game.totalBytes, game.partyBit,
                              game.seed);
}

}  // namespace fixtures
