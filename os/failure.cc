/*
 * Takes errno into a failure and words it, a given cause first.
 */
#include "os/failure.h"

#include <cerrno>
#include <cstring>

Failure failedWithErrno(FailedStep step) { return Failure{step, errno, nullptr}; }

const char* failureReason(const Failure& failure) {
  return failure.cause ? failure.cause : std::strerror(failure.error);
}
