// Holding the signals that end a run while a file is being replaced.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT that arrive while they are held stay
// pending; when the hold ends they take their usual effect, so a save is
// always finished or undone, and what it came to said, before the run can
// end by them. Holds nest: the innermost one to end puts back a mask that
// still holds them.
#pragma once

#include <signal.h>

/// Blocks the signals that end a run from its making until it goes, when
/// the mask that stood before is put back and a signal that arrived
/// meanwhile is delivered. A hold handed on (moved) ends with its new owner.
struct HeldSignals {
  sigset_t previous;    // the mask that stood before the hold
  bool holding = true;  // false once handed on
  HeldSignals();
  HeldSignals(HeldSignals&& other) noexcept;
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  HeldSignals& operator=(HeldSignals&&) = delete;
  ~HeldSignals();
};
