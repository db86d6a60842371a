#include "driver/run_world.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "files/state_folder.h"

namespace {

time_t wallClock() { return std::time(nullptr); }

}  // namespace

SaveWorld buildSaveWorld() {
  SaveWorld world;
  world.stateHome = stateHomeFrom(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  world.clock = wallClock;
  world.lockWaitMilliseconds = kSaveLockWaitMilliseconds;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  world.cores = cores > 0 ? static_cast<int>(cores) : 1;
  return world;
}
