// The signals that the prompt answers itself while it waits for a key.
//
// libedit's own handling passes every signal it catches on to the whole
// process group, which ends a script that runs the editor as well. Here a
// signal at the prompt reaches the program alone: while the prompt is up,
// SIGINT, SIGTSTP, SIGCONT, SIGWINCH, SIGTERM, SIGHUP and SIGQUIT are held
// and only noted, and the wait for a key lets them in, so that the line
// editor answers each between two keys, where it may safely redraw or put
// the terminal back. A signal the program was started with ignored (as
// nohup does) stays ignored.
#pragma once

#include <signal.h>

#include <array>

inline constexpr std::array kPromptSignals = {SIGINT,  SIGTSTP, SIGCONT, SIGWINCH,
                                              SIGTERM, SIGHUP,  SIGQUIT};

/// What stood before the prompt caught its signals.
struct PromptSignals {
  sigset_t previousMask;
  std::array<struct sigaction, kPromptSignals.size()> previous;
};

/// Holds the prompt's signals and notes each that arrives from now on.
void catchPromptSignals(PromptSignals& caught);

/// Puts the handlers back, then the mask: a signal that arrived since the
/// last wait takes its usual effect now.
void releasePromptSignals(const PromptSignals& caught);

/// Waits until `fd` has input, letting in meanwhile the held signals that
/// the mask before let in. 1 when there is input, 0 when a signal came
/// first, -1 with errno when the wait fails.
int waitForInput(int fd, const PromptSignals& caught);

/// The next signal noted and not yet taken, 0 when there is none.
int takeNotedSignal();

/// Gives `signal` its usual effect on the program alone: sent to itself
/// with the default action, it ends the program, or stops it (SIGTSTP),
/// when this returns once the program goes on, the prompt's handler back
/// in place.
void takeUsualEffect(int signal);
