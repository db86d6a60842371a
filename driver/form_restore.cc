#include "driver/form_restore.h"

bool readRestoreLine(FormWords given, RunState&, RestoreLine& line) {
  line.savePath = given.words[0];
  if (given.words.size() == 2) line.copyNumber = given.words[1];
  line.dryRun = given.dryRun;
  return true;
}
