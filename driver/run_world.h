// The run's world, read once as the run begins: the one place that asks
// the environment, the machine and the wall clock what the load, the save
// and the history need of them.
#pragma once

#include "saved_game/save_world.h"

/// This run's world: the base folder for state as the environment gives
/// it, the wall clock (time(), read when a copy is kept), the save's wait
/// for the lock, and the cores online.
SaveWorld buildSaveWorld();
