/*
 * Checks holds by their effect. The first test raises each signal in a forked child, so that the
 * test process survives, and reads from the wait status what ended it; the others read the signal
 * mask back while holds nest or move.
 */
#include "process/held_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace {

TEST(HeldSignals, EndingSignalsWaitForTheReleaseThenTakeEffect) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(sig);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) {
      signal(sig, SIG_DFL);
      {
        HeldSignals held;
        raise(sig);
        // Still running: the signal waits.
        if (write(report[1], "held", 4) != 4) _exit(2);
      }
      _exit(0);  // never reached: the signal ends the process at the release
    }
    // With the parent's write end closed, the read below returns 0 instead of waiting forever if
    // the child ends without writing.
    close(report[1]);
    char said[8] = {};
    EXPECT_EQ(read(report[0], said, sizeof said), 4);
    EXPECT_STREQ(said, "held");
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
  }
}

TEST(HeldSignals, HoldsNestAndPutBackTheMaskThatStood) {
  sigset_t before;
  sigprocmask(SIG_SETMASK, nullptr, &before);
  sigset_t now;
  {
    HeldSignals outer;
    { HeldSignals inner; }
    sigprocmask(SIG_SETMASK, nullptr, &now);
    EXPECT_TRUE(sigismember(&now, SIGTERM));
  }
  sigprocmask(SIG_SETMASK, nullptr, &now);
  // Compared with the earlier mask, since the test itself may have been started with SIGTERM
  // blocked.
  EXPECT_EQ(sigismember(&now, SIGTERM), sigismember(&before, SIGTERM));
}

// A hold handed on stays until its new owner goes, and only then ends.
TEST(HeldSignals, AHoldHandedOnEndsWithItsNewOwner) {
  auto heldNow = [] {
    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, SIGINT) == 1;
  };
  ASSERT_FALSE(heldNow());
  {
    std::optional<HeldSignals> owner;
    {
      HeldSignals first;
      // The destructor of first runs at the end of this block and must leave the mask alone.
      owner.emplace(std::move(first));
    }
    EXPECT_TRUE(heldNow());
  }
  EXPECT_FALSE(heldNow());
}

}  // namespace
