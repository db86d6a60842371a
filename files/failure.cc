/*
 * Builds a Failure from the current errno and puts one into words, a given cause going before the
 * errno.
 */
#include "files/failure.h"

#include <cerrno>
#include <cstring>

Failure failedWithErrno(FailedStep step, const std::string& subject) {
  const int error = errno;  // before anything the subject's copy does
  return Failure{step, error, nullptr, subject};
}

const char* failureReason(const Failure& failure) {
  return failure.cause ? failure.cause : std::strerror(failure.error);
}
