/*
 * Keeps the prompt's signals blocked except during the wait in waitForInput, so the handler runs
 * only there and the code between two waits can read and clear its flags undisturbed.
 * catchPromptSignals comes first and fills the PromptSignals that the wait and the release both
 * need. After a wait that returns 0, takeNotedSignal says which signal came, and takeUsualEffect
 * can then let it act by its default.
 */
#include "console/prompt_signals.h"

#include <poll.h>

#include <cerrno>

namespace {

// One flag per signal of kPromptSignals; set by the handler, cleared by
// takeNotedSignal, which runs only while the signals are held.
volatile sig_atomic_t noted[kPromptSignals.size()] = {};

void noteSignal(int signal) {
  for (std::size_t i = 0; i < kPromptSignals.size(); ++i)
    if (kPromptSignals[i] == signal) noted[i] = 1;
}

sigset_t promptSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kPromptSignals) sigaddset(&set, signal);
  return set;
}

// No SA_RESTART: a signal ends the wait for a key.
struct sigaction noting() {
  struct sigaction action = {};
  action.sa_handler = noteSignal;
  action.sa_mask = promptSignalSet();
  return action;
}

}  // namespace

void catchPromptSignals(PromptSignals& caught) {
  sigset_t held = promptSignalSet();
  sigprocmask(SIG_BLOCK, &held, &caught.previousMask);
  struct sigaction action = noting();
  for (std::size_t i = 0; i < kPromptSignals.size(); ++i) {
    noted[i] = 0;
    sigaction(kPromptSignals[i], nullptr, &caught.previous[i]);
    if (caught.previous[i].sa_handler != SIG_IGN) sigaction(kPromptSignals[i], &action, nullptr);
  }
}

void releasePromptSignals(const PromptSignals& caught) {
  for (std::size_t i = 0; i < kPromptSignals.size(); ++i)
    sigaction(kPromptSignals[i], &caught.previous[i], nullptr);
  sigprocmask(SIG_SETMASK, &caught.previousMask, nullptr);
}

int waitForInput(int fd, const PromptSignals& caught) {
  pollfd ready = {fd, POLLIN, 0};
  // ppoll changes the mask and starts waiting in one step, so a signal already pending ends the
  // wait at once instead of slipping in just before it.
  int got = ppoll(&ready, 1, nullptr, &caught.previousMask);
  if (got > 0) return 1;
  return got < 0 && errno == EINTR ? 0 : -1;
}

// Several arrivals of one signal count once, and the order is that of kPromptSignals: with SIGTERM
// and SIGINT both noted, SIGINT comes first.
int takeNotedSignal() {
  for (std::size_t i = 0; i < kPromptSignals.size(); ++i) {
    if (noted[i]) {
      noted[i] = 0;
      return kPromptSignals[i];
    }
  }
  return 0;
}

void takeUsualEffect(int signal) {
  struct sigaction usual = {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  sigaction(signal, &usual, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  raise(signal);  // pending while held
  // The raised signal is delivered before this call returns; after SIGTSTP the lines below run
  // only once the program is continued.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  sigprocmask(SIG_BLOCK, &only, nullptr);
  struct sigaction action = noting();
  sigaction(signal, &action, nullptr);
}
