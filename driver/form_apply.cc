#include "driver/form_apply.h"

bool readApplyLine(FormWords given, RunState& state, ApplyLine& line) {
  line.documentName = given.words[2];
  line.dryRun = given.dryRun;
  return readPartyLine(given.words, state, line);
}
