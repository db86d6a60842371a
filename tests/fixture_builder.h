// Saved games for the tests: the builder the sample is made with, and the
// reading back of what a run left in a saved game, with the same bit writer's
// view of the record, apart from the program's codecs.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_game.h"

namespace fixtures {

/// `totalBytes` of filler from `seed` with the sample party at `partyBit`,
/// its leader's health set to `health`: two such games differ only there.
std::vector<uint8_t> sampleGameWithHealth(int32_t health, std::size_t totalBytes, int64_t partyBit,
                                          uint32_t seed);

/// The saved game a test file builds again and again, differing only in
/// the leader's health: its length, where its party lies, its filler's seed.
struct SampleGame {
  std::size_t totalBytes;
  int64_t partyBit;
  uint32_t seed;
};

/// The sample game of that shape whose leader's health is `health`;
/// `totalBytes` long when given, else as long as the shape says.
std::vector<uint8_t> gameWithHealth(const SampleGame& game, int32_t health,
                                    std::size_t totalBytes = 0);

/// Reads the first name and the 18 stats of the record at `bit`.
Member readMember(const std::vector<uint8_t>& bytes, int64_t bit);

}  // namespace fixtures
