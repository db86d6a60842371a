#include "driver/party_loop.h"

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "bitimage/bit_image.h"
#include "bitimage/write_back.h"
#include "commands/edit_loop.h"
#include "commands/edit_outcome.h"
#include "commands/party_edit.h"
#include "records/character_record.h"
#include "records/locator.h"

namespace {

// Hands one slot at a time to the edit loop, moving or swapping as each
// loop asks, until one quits, aborts or meets the end of the input. A swap
// moves each member with its steps and where it was loaded.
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

}  // namespace

int runPartyLoop(const CommandLine& commandLine, RunState& state) {
  BitImageHandle image = loadBitImage(commandLine.savePath, state.err);
  if (!image) return kExitFailure;
  int32_t leaderPosition = findCharacter(*image, commandLine.leaderName);
  if (leaderPosition == kNotFound) {
    std::fputs("ERROR: couldn't find the char name you specified\n", state.err);
    return kExitFailure;
  }
  std::unique_ptr<PartyEdit> edit(new (std::nothrow) PartyEdit);
  if (!edit) {
    std::fputs("ERROR: couldn't allocate memory for party\n", state.err);
    return kExitFailure;
  }
  Party* party = &edit->party;
  for (CharacterRecord& record : party->slots)
    decodeCharacter(*image, record, state.debugMode, state.out, state.err);
  startPartyEdit(*edit);

  EditOutcome outcome = editParty(state, *edit);
  if (outcome == kOutcomeAbort) {
    std::fputs("WARNING: exiting due to ABORT, changes not saved\n", state.err);
    return kExitSuccess;
  }
  if (outcome == kOutcomeEndOfInput) {
    std::fputs("WARNING: end of input, changes not saved\n", state.err);
    return kExitFailure;
  }
  seekBits(*image, leaderPosition, seekFromStart);
  for (const CharacterRecord& record : party->slots) encodeCharacter(*image, record, state.err);
  return saveBitImage(commandLine.savePath, *image, state.err) == 0 ? kExitSuccess : kExitFailure;
}
