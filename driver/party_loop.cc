#include "driver/party_loop.h"

#include <memory>
#include <optional>
#include <utility>

#include "bitimage/bit_image.h"
#include "bitimage/write_back.h"
#include "commands/edit_loop.h"
#include "commands/edit_outcome.h"
#include "driver/party_load.h"
#include "records/character_record.h"

namespace {

// Hands one slot at a time to the edit loop, moving or swapping as each
// loop asks, until one quits, aborts or meets the end of the input.
EditOutcome editParty(RunState& state, Party& party) {
  int slot = 0;
  for (;;) {
    EditOutcome outcome = editCharacter(state, party.slots[slot]);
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
        std::swap(party.slots[slot], party.slots[*other]);
    }
  }
}

}  // namespace

int runPartyLoop(const CommandLine& commandLine, RunState& state) {
  LoadedParty loaded;
  if (!loadParty(commandLine, state, loaded)) return kExitFailure;
  BitImage& image = *loaded.image;
  Party& party = *loaded.party;

  EditOutcome outcome = editParty(state, party);
  if (outcome == kOutcomeAbort) {
    std::fputs("WARNING: exiting due to ABORT, changes not saved\n", state.err);
    return kExitSuccess;
  }
  if (outcome == kOutcomeEndOfInput) {
    std::fputs("WARNING: end of input, changes not saved\n", state.err);
    return kExitFailure;
  }
  seekBits(image, loaded.leaderPosition, seekFromStart);
  for (const CharacterRecord& record : party.slots) encodeCharacter(image, record, state.err);
  return saveBitImage(commandLine.savePath, image, state.err) == 0 ? kExitSuccess : kExitFailure;
}
