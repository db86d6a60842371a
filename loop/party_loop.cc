#include "loop/party_loop.h"

#include <algorithm>
#include <cstdio>

#include "console/strict_run.h"
#include "loop/member_loop.h"
#include "records/party_extent.h"
#include "text/shown_text.h"

namespace {

// The slot must be one of the party's and another than the current one, and
// neither member may run past the end of the file: the bits there read as 0
// and are dropped on writing, so a member moved into or out of them would
// lose some of its own.
void swapIfAllowed(PartyLoop& loop, int32_t other) {
  PartyEdit& edit = loop.edit;
  std::FILE* err = loop.state.err;
  int32_t slot = edit.currentSlot;
  if (other < 0 || other >= kPartySize)
    std::fprintf(err, "ERROR: no slot %d to swap with\n", other);
  else if (other == slot && isTerminal(standardError(loop.state)))
    std::fprintf(err,
                 "ERROR: can't swap one character (this is slot %d; SWAP n takes the slot, 0 to "
                 "%d, to swap with)\n",
                 slot, kPartySize - 1);
  else if (other == slot)
    std::fputs("ERROR: can't swap one character\n", err);
  else if (slotPastEnd(edit.bitsInFile, slot) || slotPastEnd(edit.bitsInFile, other))
    std::fprintf(err, "ERROR: slot %d runs past the end of the file; not swapped\n",
                 std::max(slot, other));
  else
    swapMembers(edit, slot, other);
}

}  // namespace

bool endsEditing(EditOutcome outcome) {
  return outcome == EditOutcome::kQuit || outcome == EditOutcome::kAbort ||
         outcome == EditOutcome::kEndOfInput;
}

// The current slot stays where it is after a swap, so that the next loop
// shows the member that came from the other slot.
EditOutcome editOneMember(PartyLoop& loop) {
  EditResult result = editCharacter(loop.state, loop.edit);
  int32_t& slot = loop.edit.currentSlot;
  switch (result.outcome) {
    case EditOutcome::kNext: slot = (slot + 1) % kPartySize; break;
    case EditOutcome::kPrevious: slot = (slot + kPartySize - 1) % kPartySize; break;
    case EditOutcome::kSwap: swapIfAllowed(loop, result.swapSlot); break;
    default: break;
  }
  return result.outcome;
}

EditOutcome editParty(PartyLoop& loop) {
  EditOutcome outcome;
  do {
    outcome = editOneMember(loop);
  } while (!endsEditing(outcome));
  return outcome;
}
