// What a save needs of the world outside it, handed in by the run: nothing
// in the save reads the environment, the machine or the clock itself, so
// that a test can give it a folder, a clock and a wait of its own.
#pragma once

#include <time.h>

#include <string>

/// How long a run's save waits for another one to finish.
constexpr int kSaveLockWaitMilliseconds = 10000;

/// The run's world as the load, the save and the history meet it; built
/// once, at the start of the run.
struct SaveWorld {
  std::string stateHome;            // the base folder for state; "" when there is none
  time_t (*clock)() = nullptr;      // the wall clock, read when a copy is kept; the run's
                                    // builder gives time(), a test a clock of its own
  int lockWaitMilliseconds = kSaveLockWaitMilliseconds;  // how long a save waits for the lock
  int cores = 1;                    // the cores the run's threads may share
};
