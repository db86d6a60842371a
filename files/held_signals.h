// Holding the signals that end a run while a file is being replaced.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT that arrive while they are held stay
// pending; when the hold ends they take their usual effect, so a save is
// always finished or undone before the run can end by them.
#pragma once

#include <signal.h>

/// The signal mask that stood before a hold.
struct HeldSignals {
  sigset_t previous;
};

/// Blocks the signals that end a run and returns the mask to put back.
HeldSignals holdEndingSignals();

/// Puts the mask back; a signal that arrived meanwhile is delivered now.
void releaseEndingSignals(const HeldSignals& held);
