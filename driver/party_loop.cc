#include "driver/party_loop.h"

#include <memory>
#include <optional>
#include <utility>

#include "bitimage/bit_image.h"
#include "bitimage/saved_game_file.h"
#include "bitimage/shown_text.h"
#include "bitimage/write_back.h"
#include "commands/edit_loop.h"
#include "commands/edit_outcome.h"
#include "commands/party_edit.h"
#include "driver/party_load.h"
#include "records/character_record.h"

namespace {

// Hands one slot at a time to the edit loop, moving or swapping as each
// loop asks, until one quits, aborts or meets the end of the input. A swap
// moves each member with its steps and where it was loaded; the slot the
// party edit holds is where the next edit goes on.
EditOutcome editParty(RunState& state, PartyEdit& edit) {
  int32_t& slot = edit.currentSlot;
  for (;;) {
    EditOutcome outcome = editCharacter(state, edit);
    if (outcome == kOutcomeQuit || outcome == kOutcomeAbort || outcome == kOutcomeEndOfInput)
      return outcome;
    if (outcome == kOutcomeNext) {
      slot = (slot + 1) % kPartySize;
    } else if (outcome == kOutcomePrevious) {
      slot = (slot + kPartySize - 1) % kPartySize;
    } else if (std::optional<int32_t> other = swapSlot(outcome, kPartySize)) {
      if (*other == slot)
        std::fputs("ERROR: can't swap one character\n", state.err);
      else
        swapMembers(edit, slot, *other);
    }
  }
}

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

int runPartyLoop(const CommandLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, true, loaded)) return kExitFailure;
  BitImage& image = *loaded.image;
  PartyEdit& edit = *loaded.edit;

  bool warnedOfChange = false;
  for (;;) {
    EditOutcome outcome = editParty(state, edit);
    if (outcome == kOutcomeAbort) {
      std::fputs("WARNING: exiting due to ABORT, changes not saved\n", state.err);
      return kExitSuccess;
    }
    if (outcome == kOutcomeEndOfInput) {
      std::fputs("WARNING: end of input, changes not saved\n", state.err);
      return kExitFailure;
    }
    if (!mayWriteOver(loaded.saved, warnedOfChange, state.err)) continue;
    seekBits(image, loaded.leaderPosition, seekFromStart);
    for (const CharacterRecord& record : edit.party.slots) encodeCharacter(image, record, state.err);
    if (saveBitImage(loaded.saved, image, state.err) == 0) return kExitSuccess;
    // The save said why it failed; the player may mend that and QUIT again.
  }
}
