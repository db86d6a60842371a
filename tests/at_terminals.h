// A run of the real tavrin with standard output and standard error each on
// a pseudo-terminal of its own, for what a terminal is told.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tavrin_runner.h"
#include "tests/test_support.h"

namespace testing_support {

/// The run, the input from a file; out and err are what reached each
/// terminal. Status -1 when no pseudo-terminal could be had.
inline RunResult runAtTerminals(const std::string& cwd, const std::vector<std::string>& args,
                                const std::string& input, RunOptions options = {}) {
  PseudoTerminal out, err;
  if (!out.get() || !err.get()) return {"", "", -1};
  options.outputFd = fileno(out.get());
  options.errorFd = fileno(err.get());
  RunResult run = runTavrin(cwd, args, input, options);
  run.out = out.text();
  run.err = err.text();
  return run;
}

/// Whether this machine gives pseudo-terminals.
inline bool terminalsHere() {
  PseudoTerminal probe;
  return probe.get() != nullptr;
}

}  // namespace testing_support
