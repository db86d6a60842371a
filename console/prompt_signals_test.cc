#include "console/prompt_signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The signal's handler as it stands.
void (*handlerOf(int signal))(int) {
  struct sigaction action;
  sigaction(signal, nullptr, &action);
  return action.sa_handler;
}

bool isBlocked(int signal) {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(PromptSignals, ASignalIsOnlyNotedAndEndsTheWait) {
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  signal(SIGWINCH, SIG_DFL);
  PromptSignals caught;
  catchPromptSignals(caught);
  for (int held : kPromptSignals) EXPECT_TRUE(isBlocked(held)) << held;
  raise(SIGWINCH);  // pending until the wait lets it in
  EXPECT_EQ(takeNotedSignal(), 0);
  EXPECT_EQ(waitForInput(channel[0], caught), 0);  // no input: the signal ends the wait
  EXPECT_EQ(takeNotedSignal(), SIGWINCH);
  EXPECT_EQ(takeNotedSignal(), 0);
  ASSERT_EQ(write(channel[1], "x", 1), 1);
  EXPECT_EQ(waitForInput(channel[0], caught), 1);
  releasePromptSignals(caught);
  EXPECT_EQ(handlerOf(SIGWINCH), SIG_DFL);
  EXPECT_FALSE(isBlocked(SIGWINCH));
  close(channel[0]);
  close(channel[1]);
}

// How a child that catches the prompt's signals and then gets `number`
// ends: its wait status.
int childEndingBy(int number) {
  pid_t child = fork();
  if (child == 0) {
    rlimit noCore = {0, 0};  // SIGQUIT leaves no core behind
    setrlimit(RLIMIT_CORE, &noCore);
    PromptSignals caught;
    catchPromptSignals(caught);
    kill(getpid(), number);
    int channel[2];
    if (pipe(channel) != 0) _exit(2);
    waitForInput(channel[0], caught);
    if (takeNotedSignal() == number) takeUsualEffect(number);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST(PromptSignals, AnEndingSignalEndsTheProgramByItself) {
  for (int number : {SIGTERM, SIGHUP, SIGQUIT}) {
    int status = childEndingBy(number);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << number;
  }
}

TEST(PromptSignals, ASignalIgnoredFromTheStartStaysIgnored) {
  signal(SIGHUP, SIG_IGN);  // as under nohup
  PromptSignals caught;
  catchPromptSignals(caught);
  EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
  EXPECT_NE(handlerOf(SIGTERM), SIG_IGN);
  raise(SIGHUP);
  releasePromptSignals(caught);
  EXPECT_EQ(takeNotedSignal(), 0);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace
