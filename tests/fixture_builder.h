// Saved games for the tests: the builder the sample is made with, and the
// reading back of what a run left in a saved game, with the same bit writer's
// view of the record, apart from the program's codecs.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_game.h"

namespace fixtures {

/// Reads the first name and the 18 stats of the record at `bit`.
Member readMember(const std::vector<uint8_t>& bytes, int64_t bit);

}  // namespace fixtures
