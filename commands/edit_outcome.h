// What a command tells its edit loop, and an edit loop the party's loop:
// go on, or how the loop ends. A swap carries the slot it names beside its
// outcome, so that no slot can ever read as another outcome.
#pragma once

#include <cstdint>

/// Whether an edit loop goes on, and what comes next when it ends.
enum class EditOutcome : uint8_t {
  kStay,        // the loop goes on: no command ended it
  kQuit,        // write the party back and end the run
  kAbort,       // end the run without writing
  kNext,        // go to the next slot
  kPrevious,    // go to the previous slot
  kSwap,        // swap the current slot with the slot named
  kEndOfInput,  // the keyboard input has ended, or a strict run (see console/strict_run.h)
};

/// An outcome, and for a swap the slot it names.
struct EditResult {
  EditOutcome outcome;
  int32_t swapSlot = 0;  // kSwap: the slot as SWAP read it, not yet checked
  friend bool operator==(const EditResult&, const EditResult&) = default;
};

/// The result that asks for a swap of the current slot with `slot`.
constexpr EditResult swapWith(int32_t slot) { return {EditOutcome::kSwap, slot}; }
