// The statuses the program ends with: the driver turns every failure into
// one of these, and main returns its value.
#pragma once

enum class ExitStatus : int {
  kSuccess = 0,
  kDifferent = 1,  // --diff: the two saved games differ
  kFailure = 10,
};

/// The number the process ends with.
constexpr int exitCode(ExitStatus status) { return static_cast<int>(status); }
