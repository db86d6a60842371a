#include "driver/party_save.h"

#include <cstdio>

#include "bitimage/bit_image.h"
#include "bitimage/saved_game_file.h"
#include "bitimage/shown_text.h"
#include "bitimage/write_back.h"
#include "driver/party_history.h"
#include "records/character_record.h"

namespace {

// Whether QUIT may write now. Another program may have rewritten or
// replaced the saved game while the editor waited: that is said once, and
// the next QUIT writes over it; something that is no regular file is never
// written over.
bool mayWriteOver(const SavedGameFile& saved, bool& warnedOfChange, std::FILE* err) {
  switch (checkSavedGame(saved)) {
    case SavedGameCheck::kUnchanged:
      return true;
    case SavedGameCheck::kNotRegular:
      std::fprintf(err, "ERROR: saved game file '%s' is no longer a regular file; not written\n",
                   shownText(saved.path, err).c_str());
      return false;
    case SavedGameCheck::kChanged:
      if (warnedOfChange) return true;
      warnedOfChange = true;
      std::fprintf(err,
                   "WARNING: saved game file '%s' has changed since it was loaded; QUIT again "
                   "to write over it, or ABORT\n",
                   shownText(saved.path, err).c_str());
      return false;
  }
  return false;
}

}  // namespace

PartySave saveParty(LoadedParty& loaded, const PartyEdit& edit, RunState& state,
                    bool& warnedOfChange) {
  if (!mayWriteOver(loaded.saved, warnedOfChange, state.err)) return PartySave::kNotWritten;
  BitImage& image = *loaded.image;
  seekBits(image, loaded.leaderPosition, seekFromStart);
  for (const CharacterRecord& record : edit.party.slots) encodeCharacter(image, record, state.err);
  if (saveBitImage(loaded.saved, image, state.err) != 0) return PartySave::kNotWritten;
  keepSaveInHistory(loaded.saved, state.err);
  return PartySave::kSaved;
}
