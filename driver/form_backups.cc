#include "driver/form_backups.h"

bool readBackupsLine(FormWords given, RunState& state, BackupsLine& line) {
  if (given.words.size() == 2) {
    line.listing = BackupListing::kCopiesAndChanges;
    return readPartyLine(given.words, state, line);
  }
  line.savePath = given.words[0];
  return true;
}
