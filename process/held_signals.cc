/*
 * Blocks four signals for an object's lifetime by saving and restoring the signal mask.
 */
#include "process/held_signals.h"

#include <initializer_list>

HeldSignals::HeldSignals() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &previous);
}

HeldSignals::HeldSignals(HeldSignals&& other) noexcept : previous(other.previous) {
  // The new owner restores the mask, so this one must not.
  other.holding = false;
}

HeldSignals::~HeldSignals() {
  if (holding) sigprocmask(SIG_SETMASK, &previous, nullptr);
}
