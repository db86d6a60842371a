#include "driver/form_diff.h"

bool readDiffLine(FormWords given, RunState& state, DiffLine& line) {
  const Words words = given.words;
  line.oldGame.savePath = words[0];
  line.newGame.savePath = words[1];
  return readLeaderName(words[2], state, line.oldGame) &&
         readLeaderName(words[words.size() == 4 ? 3 : 2], state, line.newGame);
}
