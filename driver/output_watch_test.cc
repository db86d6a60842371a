/*
 * Runs the watched stream against real descriptors, two that fail and one that works, and compares
 * the warning printed at the end.
 */
#include "driver/output_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

TEST(OutputWatch, LostOutputIsReportedOnceWithItsReason) {
  // Without this, writing to the closed pipe would kill the test instead of failing with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  int closedPipe[2];
  ASSERT_EQ(pipe(closedPipe), 0);
  close(closedPipe[0]);
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const std::pair<int, const char*> cases[] = {
      {closedPipe[1], "WARNING: could not write standard output: Broken pipe\n"},
      {full, "WARNING: could not write standard output: No space left on device\n"},
  };
  for (const auto& [fd, expected] : cases) {
    SCOPED_TRACE(expected);
    OutputWatch watch;
    std::FILE* out = openWatchedOutput(fd, watch);
    ASSERT_TRUE(out);
    std::fputs("a screen\n", out);
    // Forces the first failure here; the second text is left for reportLostOutput() to flush, and
    // still only one warning may come.
    std::fflush(out);
    std::fputs("and another\n", out);
    testing_support::CapturedStream err;
    reportLostOutput(out, watch, err.get());
    EXPECT_EQ(err.text(), expected);
    std::fclose(out);
  }
  close(closedPipe[1]);
  close(full);
  signal(SIGPIPE, SIG_DFL);
}

TEST(OutputWatch, OutputThatArrivesReportsNothing) {
  testing_support::TempDir dir;
  int fd = open(dir.file("out").c_str(), O_WRONLY | O_CREAT, 0644);
  OutputWatch watch;
  std::FILE* out = openWatchedOutput(fd, watch);
  std::fputs("TAVR> ", out);
  testing_support::CapturedStream err;
  reportLostOutput(out, watch, err.get());
  EXPECT_EQ(err.text(), "");
  // The prompt has no line feed and was never flushed here, so it reaches the file through the
  // report's own flush.
  EXPECT_EQ(testing_support::readFileText(dir.file("out")), "TAVR> ");
  std::fclose(out);
  close(fd);
}

}  // namespace
