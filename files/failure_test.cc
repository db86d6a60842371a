/*
 * Checks that an empty Failure counts as false, that one made from errno keeps its number, and
 * that a cause set later replaces the system's text.
 */
#include "files/failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Failure, NoStepMeansNoFailureAndTheReasonPrefersTheCause) {
  EXPECT_FALSE(Failure{});
  errno = ENOSPC;
  Failure full = failedWithErrno(FailedStep::kWrite);
  EXPECT_TRUE(full);
  EXPECT_EQ(full.error, ENOSPC);
  EXPECT_STREQ(failureReason(full), "No space left on device");
  full.cause = "the folder is append-only or immutable";
  EXPECT_STREQ(failureReason(full), "the folder is append-only or immutable");
}

}  // namespace
