#include "driver/run_world.h"

#include <unistd.h>

#include <ctime>

#include "files/state_folder.h"

namespace {

time_t wallClock() { return std::time(nullptr); }

}  // namespace

SaveWorld buildSaveWorld() {
  SaveWorld world;
  world.stateHome = stateHomePath();
  world.clock = wallClock;
  world.lockWaitMilliseconds = kSaveLockWaitMilliseconds;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  world.cores = cores > 0 ? static_cast<int>(cores) : 1;
  return world;
}
