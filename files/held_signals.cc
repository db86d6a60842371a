/*
 * Blocks the signals that end a run and later restores the earlier mask.
 */
#include "files/held_signals.h"

#include <initializer_list>

HeldSignals holdEndingSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  HeldSignals held;
  sigprocmask(SIG_BLOCK, &ending, &held.previous);
  return held;
}

void releaseEndingSignals(const HeldSignals& held) {
  // SIG_SETMASK keeps blocked whatever was blocked before the hold.
  sigprocmask(SIG_SETMASK, &held.previous, nullptr);
}
