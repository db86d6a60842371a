#include "driver/party_loop.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "commands/edit_loop.h"
#include "commands/edit_outcome.h"
#include "commands/party_edit.h"
#include "driver/party_load.h"
#include "driver/party_save.h"
#include "records/character_record.h"
#include "records/party_extent.h"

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
      else if (slotPastEnd(edit.bitsInFile, slot) || slotPastEnd(edit.bitsInFile, *other))
        std::fprintf(state.err, "ERROR: slot %d runs past the end of the file; not swapped\n",
                     std::max(slot, *other));
      else
        swapMembers(edit, slot, *other);
    }
  }
}

}  // namespace

int runPartyLoop(const CommandLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, true, loaded)) return kExitFailure;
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
    if (saveParty(loaded, edit, state, warnedOfChange) == PartySave::kSaved) return kExitSuccess;
    // The save said why it failed; the player may mend that and QUIT again.
  }
}
